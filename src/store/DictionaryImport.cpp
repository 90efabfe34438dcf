/*
 * Runs one dictionary import at a time: start() has the merge prepared on a worker pool, write()
 * applies it, and end() stores the outcome and announces it. `m_runs` marks which run a queued
 * continuation belongs to. finish() waits for the preparation and completes the writing, for a
 * caller that cannot wait for the event loop.
 */
#include "store/DictionaryImport.h"

#include "store/PoolWork.h"
#include "store/StoreRecords.h"

DictionaryImport::DictionaryImport(const Dependencies& deps, QObject* parent) : QObject(parent), m_deps(deps)
{
    Q_ASSERT(deps.dictionary && deps.records);
    connect(deps.dictionary, &DictionaryManager::importWritten, this, [this](bool committed) {
        if (m_state == State::Writing)
            end(committed);
    });
}

bool DictionaryImport::start(const BulkTerms& read, const std::optional<QString>& tagId)
{
    if (running())
        return false;
    const quint64 run = ++m_runs;
    m_target = tagId;
    m_outcome = Outcome{0, true, read.skippedText()};
    setState(State::Preparing);
    // importBase() is evaluated on the calling thread and its result captured, so the worker does
    // not call the dictionary object.
    m_prepared = runOnPool(m_deps.workers, [base = m_deps.dictionary->importBase(), read, tagId] {
        return DictionaryManager::prepareImport(base, read, tagId);
    });
    m_prepared.then(this, [this, run](const DictionaryManager::PreparedImport& ready) {
        if (run == m_runs && m_state == State::Preparing)
            write(ready, UserDefaults::Group::OverTurns);
    });
    return true;
}

void DictionaryImport::write(const DictionaryManager::PreparedImport& ready, UserDefaults::Group::Writes writes)
{
    // The target tag may have disappeared during the preparation; then nothing is written and the
    // count is 0.
    const bool gone = m_target && !m_deps.records->tagsById().contains(*m_target);
    m_outcome.count = gone ? 0 : int(ready.added.size());
    setState(State::Writing);
    if (!gone)
        m_deps.dictionary->applyImport(ready, writes); // written at once, it has ended here already
    // If importWritten already ended the run, the state is Idle and end() is not called twice.
    if (m_state == State::Writing && !m_deps.dictionary->importWriting())
        end(m_outcome.count == 0 || !m_deps.dictionary->saveOwed());
}

bool DictionaryImport::finish()
{
    if (m_state == State::Preparing) {
        m_prepared.waitForFinished();
        ++m_runs; // its queued continuation, should the loop turn again, does nothing
        write(m_prepared.result(), UserDefaults::Group::AtOnce);
    }
    if (m_state == State::Writing)
        m_deps.dictionary->finishImportWriting();
    return m_outcome.saved;
}

void DictionaryImport::end(bool saved)
{
    m_outcome.saved = saved;
    // Stored before the state changes, so slots of either signal find it in place.
    m_untold = m_outcome;
    setState(State::Idle);
    Q_EMIT ended();
}

void DictionaryImport::setState(State state)
{
    const bool was = running();
    m_state = state;
    if (was != running())
        Q_EMIT runningChanged();
}
