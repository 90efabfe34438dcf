#pragma once

#include "store/BulkTerms.h"
#include "store/DictionaryManager.h"

#include <QFuture>
#include <QObject>

#include <optional>

class QThreadPool;
class StoreRecords;

// A bulk import as the dictionary's own work, not its page's: the terms are made
// ready on a worker and written over the next turns in one transaction, and it
// tells once that transaction has ended. Leaving the page leaves it running; a
// quit finishes it at once. One instance per process, made by the composition.
class DictionaryImport : public QObject
{
    Q_OBJECT
public:
    struct Dependencies
    {
        DictionaryManager* dictionary = nullptr;
        const StoreRecords* records = nullptr; // a project deleted meanwhile takes no terms
        QThreadPool* workers = nullptr;        // none: Qt's global pool
    };

    // How an import ended: the terms added, and whether they are on disk (a full
    // disk keeps them in memory, saved again as the store retries).
    struct Outcome
    {
        int count = 0;
        bool saved = true;
        QString skipped; // what of the text was skipped, for the user
    };

    explicit DictionaryImport(const Dependencies& deps, QObject* parent = nullptr);

    // False, doing nothing, while another import runs.
    bool start(const BulkTerms& read, const std::optional<QString>& tagId);
    // Made ready or written, not ended yet.
    bool running() const { return m_state != State::Idle; }
    // Ends the running import now, on this thread: for a quit, whose event loop
    // no longer turns. False when it did not reach the disk.
    bool finish();
    // The outcome no one has told the user yet (the page was left meanwhile); taken once.
    std::optional<Outcome> takeUntold() { return std::exchange(m_untold, std::nullopt); }

Q_SIGNALS:
    void runningChanged();
    // The import's transaction has ended; `takeUntold` holds it until taken.
    void ended();

private:
    enum class State { Idle, Preparing, Writing };
    void write(const DictionaryManager::PreparedImport& ready, UserDefaults::Group::Writes writes);
    void end(bool saved);
    void setState(State state);

    Dependencies m_deps;
    State m_state = State::Idle;
    quint64 m_runs = 0; // a continuation of an earlier run does nothing
    QFuture<DictionaryManager::PreparedImport> m_prepared;
    std::optional<QString> m_target;
    Outcome m_outcome;
    std::optional<Outcome> m_untold;
};
