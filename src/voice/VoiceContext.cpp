/*
 * Collects what the recognizer, the transcription prompt and the parsers are told from the
 * dictionary, the task store, the settings and the token store. Nothing is cached, so a change in
 * a source shows at the next call. Sources may be absent, and the store and dictionary can go away
 * while the context lives, so pointers are tested at the time of use and a missing source just
 * leaves its part empty. The dependencies are held by reference and must outlive the context.
 */
#include "voice/VoiceContext.h"

#include "net/BackendContext.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/TaskPicks.h"
#include "store/ViewedDays.h"
#include "voice/TranscriptionPrompt.h"

#include <QThreadPool>

QThreadPool* VoiceContext::workers() const
{
    return m_deps.workers ? m_deps.workers : QThreadPool::globalInstance();
}

std::optional<QString> VoiceContext::token() const
{
    // A backend without a token store counts as signed out, just like no backend.
    if (!m_deps.backend || !m_deps.backend->tokens)
        return std::nullopt;
    return m_deps.backend->tokens->currentAuthToken();
}

QStringList VoiceContext::contextualStrings() const
{
    QStringList out;
    if (m_deps.dictionary) {
        for (const auto& entry : m_deps.dictionary->personalEntries())
            out << entry.term;
        // Terms are not deduplicated: one that is both personal and in the active tag is listed
        // twice.
        if (const auto tagId = m_deps.dictionary->activeTagId()) {
            for (const auto& entry : m_deps.dictionary->entriesForTag(*tagId))
                out << entry.term;
        }
    }
    if (m_deps.store) {
        for (const TaskModel& task : m_deps.store->days().tasksToShow())
            out << task.title;
    }
    return out;
}

std::optional<QString> VoiceContext::activeProjectName() const
{
    const std::optional<QString> tagId = m_deps.dictionary ? m_deps.dictionary->activeTagId() : std::nullopt;
    if (!tagId || !m_deps.store)
        return std::nullopt;
    // The active id comes from the dictionary and the tag from the store, so the store may not
    // know it. The project then has no name, though its terms are still used elsewhere.
    const auto it = m_deps.store->tagsById().constFind(*tagId);
    if (it == m_deps.store->tagsById().constEnd())
        return std::nullopt;
    return it->name;
}

QString VoiceContext::transcriptionPrompt() const
{
    TranscriptionPromptSources sources;
    if (m_deps.defaults)
        sources.role = m_deps.defaults->string(SettingsKeys::profileRole).value_or(QString());
    sources.projectName = activeProjectName();
    if (m_deps.store) {
        const QList<TaskModel>& tasks = m_deps.store->days().tasksToShow();
        // Titles past the limit are dropped from the end, so the order of the shown list decides
        // which ones the prompt keeps.
        for (qsizetype i = 0; i < tasks.size() && i < TranscriptionPrompt::maxTitles; ++i)
            sources.taskTitles << tasks[i].title;
    }
    if (m_deps.dictionary) {
        for (const auto& entry : m_deps.dictionary->personalEntries())
            sources.terms << entry.term;
        if (const auto tagId = m_deps.dictionary->activeTagId()) {
            for (const auto& entry : m_deps.dictionary->entriesForTag(*tagId))
                sources.terms << entry.term;
        }
    }
    return TranscriptionPrompt::build(sources);
}

QList<LocalVoiceParser::TaskInfo> VoiceContext::taskInfos() const
{
    QList<LocalVoiceParser::TaskInfo> out;
    if (!m_deps.store)
        return out;
    const QList<TaskModel>& tasks = m_deps.store->days().tasksToShow();
    // Looked for in the store's tasks() rather than the shown list; if the task found is not
    // shown, no entry carries the flag.
    const std::optional<TaskModel> ranLast = lastPausedOpenTask(
        m_deps.store->tasks(), m_deps.clock ? m_deps.clock->timeZone() : QTimeZone::systemTimeZone());
    out.reserve(tasks.size());
    // Positions count from 1: the third task shown, at index 2, is number 3.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        out.append({tasks[i].id, tasks[i].title, i + 1, tasks[i].isActive, ranLast && ranLast->id == tasks[i].id});
    return out;
}

QList<VoiceParseService::TaskRef> VoiceContext::taskRefs() const
{
    QList<VoiceParseService::TaskRef> out;
    if (!m_deps.store)
        return out;
    const QList<TaskModel>& tasks = m_deps.store->days().tasksToShow();
    out.reserve(tasks.size());
    // Numbered from the same list and in the same way as taskInfos, so a position means the same
    // task to the local parser and to the backend.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        out.append({tasks[i].id, tasks[i].title, i + 1, tasks[i].isActive, tasks[i].status});
    return out;
}

QString VoiceContext::vocabulary() const
{
    // Without an active project the name is passed on empty, and the dictionary is still asked for
    // its text.
    return m_deps.dictionary ? m_deps.dictionary->promptText(activeProjectName()) : QString();
}
