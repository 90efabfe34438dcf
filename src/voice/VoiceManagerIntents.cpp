/*
 * Carries out a resolved intent on the task store, logs it and later clears the result.
 * completeCommand calls applyIntent, which changes the store and sets the feedback text, then
 * writes the log record and arms a timer; finishReset, run by that timer, resumes paused media and
 * returns to idle. With a store present, applyIntent returns what really happened rather than what
 * was asked: an intent that changed nothing comes back as "none", and the log record depends on
 * that.
 */
#include "voice/VoiceManager.h"

#include "store/AppStore.h"
#include "voice/VoiceCommandLog.h"

#include <QUuid>

using namespace Qt::StringLiterals;

VoiceParseService::VoiceIntent VoiceManager::applyIntent(const VoiceParseService::VoiceIntent& intent)
{
    AppStore* store = m_deps.store;
    if (!store)
        return intent;
    const QString t = intent.task.trimmed();
    // Keeps the spoken task name, so the log still shows what was asked for when nothing was done.
    const VoiceParseService::VoiceIntent none{u"none"_s, std::nullopt, t, std::nullopt};
    const auto taskById = [store](const std::optional<QString>& id) -> std::optional<TaskModel> {
        if (!id)
            return std::nullopt;
        const TaskModel* task = store->tasksById().find(*id);
        // A copy, because the title is read again after the store has been changed.
        return task ? std::optional<TaskModel>(*task) : std::nullopt;
    };

    if (intent.action == u"switch"_s) {
        const std::optional<TaskModel> task = taskById(intent.taskId);
        if (!task) {
            setDoneText(u"Couldn't find that task"_s);
            return none;
        }
        if (task->isActive) {
            setDoneText(u"Already running: "_s + task->title);
            return none;
        }
        store->switchTo(task->id);
        QString feedback = u"→ "_s + task->title;
        if (intent.reason)
            feedback += u" · "_s + *intent.reason;
        setDoneText(feedback);
        return intent;
    }
    if (intent.action == u"stop"_s) {
        const std::optional<TaskModel> running = store->activeTask();
        if (!running) {
            setDoneText(u"Nothing is running"_s);
            return none;
        }
        store->stopActive(running->id);
        setDoneText(u"⏸ "_s + running->title);
        return intent;
    }
    if (intent.action == u"done"_s) {
        if (intent.taskId) {
            const std::optional<TaskModel> task = taskById(intent.taskId);
            if (!task) {
                setDoneText(u"Couldn't find that task"_s);
                return none;
            }
            store->completeTask(task->id);
            setDoneText(u"✓ "_s + task->title);
            return intent;
        }
        // A name without an id is a task that wasn't matched. Completing the running task instead
        // would finish the wrong one, so only a "done" that names nothing falls through to it.
        if (!t.isEmpty()) {
            setDoneText(u"Couldn't find that task"_s);
            return none;
        }
        const std::optional<TaskModel> running = store->activeTask();
        if (!running) {
            setDoneText(u"Nothing is running"_s);
            return none;
        }
        store->completeTask(running->id);
        setDoneText(u"✓ "_s + running->title);
        return intent;
    }
    if (intent.action == u"start"_s) {
        // An intent with a blank task uses the whole transcript as the title.
        const QString title = t.isEmpty() ? m_transcript.trimmed() : t;
        if (!store->startTask(title)) {
            setDoneText(u"Nothing to start"_s);
            return none;
        }
        setDoneText(title);
        return {u"start"_s, std::nullopt, title, intent.reason};
    }

    const QString heard = m_transcript.trimmed();
    // Reached by "none" and unknown actions. Without a token, "buy milk" starts a task of that
    // name; with one, it is only echoed as heard.
    if (!token() && !heard.isEmpty() && store->startTask(heard)) {
        setDoneText(heard);
        return {u"start"_s, std::nullopt, heard, std::nullopt};
    }
    setDoneText(heard.isEmpty() ? QString() : u"Heard: “"_s + heard + u"”"_s);
    return none;
}

void VoiceManager::completeCommand(const QString& text, const IntentResolution& resolution,
                                   const QDateTime& resolutionStart, qint64 transcribeMs,
                                   std::optional<qint64> audioBytes, bool didPause)
{
    const qint64 generation = m_doneGeneration;
    const VoiceParseService::VoiceIntent applied = applyIntent(resolution.intent);
    const QDateTime now = m_deps.clock->now();

    if (m_deps.log) {
        VoiceCommandRecord record;
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        record.timestamp = now.toUTC().toString(u"yyyy-MM-ddTHH:mm:ss'Z'"_s);
        record.transcript = text;
        record.action = applied.action;
        record.taskTitle = applied.task;
        // An intent that did nothing is logged as ignored, whichever parser produced it.
        record.method = applied.action == u"none"_s ? u"ignored"_s : resolution.method;
        record.confidence = resolution.confidence;
        record.resolvedLocally = resolution.resolvedLocally;
        record.llmFallback = resolution.llmFallback;
        // The clock was read after applyIntent, so this covers both deciding and applying.
        record.latencyMs = resolutionStart.msecsTo(now);
        record.transcribeMs = transcribeMs;
        record.audioBytes = audioBytes;
        m_deps.log->record(record);
    }

    cancelPendingReset();
    if (m_phase != Phase::Done) {
        // Abandoned while it was being decided: nothing is left to reset, but the
        // media it paused is owed its resume.
        if (didPause)
            resumeMedia();
        return;
    }
    // The resume is owed until the feedback ends; finishReset settles it.
    m_pendingMediaResume = didPause;
    m_doneTimer = m_deps.clock->schedule(doneVisibleFor, this, [this, generation] {
        m_doneTimer = 0;
        finishReset(generation);
    });
}

// The reset acts only on the command that armed it, while it is still showing.
void VoiceManager::finishReset(qint64 generation)
{
    // Settled before the check below, so the media resumes even when a newer command has taken
    // over the display.
    if (m_pendingMediaResume) {
        resumeMedia();
        m_pendingMediaResume = false;
    }
    if (m_phase != Phase::Done || m_doneGeneration != generation)
        return;
    setPhase(Phase::Idle);
    setDoneText({});
    setTranscript({});
}
