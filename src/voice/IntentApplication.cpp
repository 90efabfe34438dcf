/*
 * Carries out one voice intent on the task store and words the feedback for it. Each command
 * checks its target before it reports success, and a refused one comes back as None with the
 * reason as feedback. An intent that names no command leaves the switch and reaches the signed-out
 * fallback at the end.
 */
#include "voice/IntentApplication.h"

#include "store/AppStore.h"
#include "store/TaskLifecycle.h"

using namespace Qt::StringLiterals;

AppliedIntent applyIntent(AppStore* store, const VoiceParseService::VoiceIntent& intent, const QString& transcript,
                          bool signedIn)
{
    // Without a store the intent goes back unchanged, not as None, and carries no feedback.
    if (!store)
        return {intent, std::nullopt};
    const QString t = intent.task.trimmed();
    const VoiceParseService::VoiceIntent none{VoiceAction::None, std::nullopt, t, std::nullopt};
    // Returns a copy, so the title can still be read for the feedback after a lifecycle call has
    // changed the store.
    const auto taskById = [store](const std::optional<QString>& id) -> std::optional<TaskModel> {
        if (!id)
            return std::nullopt;
        const TaskModel* task = store->tasksById().find(*id);
        return task ? std::optional<TaskModel>(*task) : std::nullopt;
    };

    switch (intent.action) {
    case VoiceAction::Switch: {
        const std::optional<TaskModel> task = taskById(intent.taskId);
        if (!task)
            return {none, u"Couldn't find that task"_s};
        if (task->isActive)
            return {none, u"Already running: "_s + task->title};
        store->lifecycle().switchTo(task->id);
        QString feedback = u"→ "_s + task->title;
        if (intent.reason)
            feedback += u" · "_s + *intent.reason;
        return {intent, feedback};
    }
    case VoiceAction::Stop: {
        const std::optional<TaskModel> running = store->activeTask();
        if (!running)
            return {none, u"Nothing is running"_s};
        store->lifecycle().stopActive(running->id);
        return {intent, u"⏸ "_s + running->title};
    }
    case VoiceAction::Done: {
        if (intent.taskId) {
            const std::optional<TaskModel> task = taskById(intent.taskId);
            if (!task)
                return {none, u"Couldn't find that task"_s};
            store->lifecycle().completeTask(task->id);
            return {intent, u"✓ "_s + task->title};
        }
        // Words that matched no task must not complete the running one; only a bare "done", with
        // neither id nor words, falls through to it.
        if (!t.isEmpty())
            return {none, u"Couldn't find that task"_s};
        const std::optional<TaskModel> running = store->activeTask();
        if (!running)
            return {none, u"Nothing is running"_s};
        store->lifecycle().completeTask(running->id);
        return {intent, u"✓ "_s + running->title};
    }
    case VoiceAction::Start: {
        const QString title = t.isEmpty() ? transcript.trimmed() : t;
        if (!store->lifecycle().startTask(title))
            return {none, u"Nothing to start"_s};
        return {{VoiceAction::Start, std::nullopt, title, intent.reason}, title};
    }
    case VoiceAction::None: break;
    }

    // No command: signed out, the words start a task.
    const QString heard = transcript.trimmed();
    // The order of the tests matters: startTask runs only when signed out and with words to use.
    // Signed in, "buy milk" starts nothing and gives the feedback Heard: “buy milk”.
    if (!signedIn && !heard.isEmpty() && store->lifecycle().startTask(heard))
        return {{VoiceAction::Start, std::nullopt, heard, std::nullopt}, heard};
    return {none, heard.isEmpty() ? QString() : u"Heard: “"_s + heard + u"”"_s};
}
