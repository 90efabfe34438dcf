#pragma once

#include "store/EntrySpan.h"
#include "store/Records.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QSet>

#include <optional>

class AppStore;
struct DayRange;
struct SyncPullResponse;

// The past records read for whoever asks, by the days asked for (on another thread
// when the span is long), and what reading found unreadable and kept aside.
class StoreHistory : public QObject
{
    Q_OBJECT

public:
    explicit StoreHistory(AppStore& records);

    // ---- reading by span ----
    // The records of a long viewed span are being read on another thread;
    // `spanRead` says when a read has joined the records in memory.
    bool isReading() const { return !m_spansReading.isEmpty(); }
    // The whole history has been read (`AppStore::ensureHistory`).
    bool isWholeRead() const;
    // Every record is in memory (read whole, or by spans that leave nothing out).
    bool wholeInMemory() const;
    // Reads what of the history is not in memory on another thread.
    void readWholeLater();
    // The stored days that an answer's records (and `range`) fall on join the records
    // in memory, read on another thread before a pull's merge: the event loop turns
    // meanwhile, and the merge then finds the days in memory.
    QCoro::Task<> readForLater(const SyncPullResponse& response, const std::optional<DayRange>& range);

    // ---- what readers on screen and elsewhere ask of the past ----
    // What another thread needs to take the entries of a span (see `EntrySpan`).
    // Where the defaults cannot be read from another thread, the history is read here.
    EntrySpan entrySpan();
    // The days from `first` to `last` on which an entry starts, without reading the history.
    QSet<QString> entryDays(const QDate& first, const QDate& last) const;
    // What the projects' figures need, without reading the whole history: the
    // entries from `firstDay` on (and the open ones and those whose start cannot be
    // read) and, for every task, its latest entry before them. The whole history
    // when it is read already or the defaults cannot find the latest rows.
    QList<TimeEntry> entriesForProjectStats(const QString& firstDay);

    // The first day the server holds records for (none: not said), as the last pull said.
    const std::optional<QString>& earliestDate() const { return m_earliestDate; }
    void setEarliestDate(const std::optional<QString>& day);

    // ---- unreadable records ----
    // What to tell the user about the records that could not be read since the
    // launch (each is kept aside unchanged, under "<collection>.unreadable"): empty
    // when there were none. `recordsKeptAside` says when it changes.
    QString keptAsideNotice() const;

    // ---- for the records' own reading (their load and whole read) ----
    // Reads tasks, projects, the open entries and the records of the last days into
    // the records (the launch's read); older days wait until they are asked for.
    void load();
    // The records found unreadable by the last read (and `keptWithTasks` moved aside
    // with their task) are counted for the notice.
    void noteKeptAside(qsizetype keptWithTasks = 0);
    // The records were read anew from the recent days on: no older span is in memory.
    void forgetSpans() { m_loadedSpans.clear(); }
    // Records of the days from `firstDay` to `lastDay` (none: to now) are all in memory.
    bool covers(const QString& firstDay, const QString& lastDay = {}) const;
    // The records of those days not in memory join them: read here, or with
    // `later` on another thread (the view then shows them once they are read).
    void readDays(const QString& firstDay, const QString& lastDay, bool later);
    // The stored days that an answer's records (and `range`) fall on join the records
    // in memory before the merge: it then compares with them and writes only what changed.
    void readFor(const SyncPullResponse& response, const std::optional<DayRange>& range);

Q_SIGNALS:
    // Reading found records it could not read and kept them aside (`keptAsideNotice`).
    void recordsKeptAside();
    void spanRead();
    void earliestDateChanged();
    // Records read on another thread that fall in the unchanged viewed span.
    void viewedRecordsRead(const QList<TimeEntry>& entries, const QList<SwitchLog>& logs);

private:
    struct SpanRead;
    // Rows written before they carried their place in time and their task get them.
    void stampRows();
    // The records of tasks that could not be read go aside with them; how many.
    qsizetype keepRecordsOfUnreadTasksAside();
    // Grows with every removal from the history: a read that overlapped one reads again.
    quint64 historyRemovals() const;
    void readSpan(qint64 from, qint64 to, bool later);
    bool stampsInMemory(qint64 from, qint64 to) const;
    void addSpan(SpanRead read, qint64 from, qint64 to, quint64 removals, bool later);
    bool viewUnchangedSince(const QString& viewKey) const;
    // Where the stored days that `readFor` reads begin; none when they are in memory.
    std::optional<qint64> unreadStartFor(const SyncPullResponse& response, const std::optional<DayRange>& range) const;

    AppStore& m_records;
    // Spans of stamps [from, to) read besides, and those being read on another thread.
    QList<std::pair<qint64, qint64>> m_loadedSpans;
    QList<std::pair<qint64, qint64>> m_spansReading;
    qsizetype m_keptAside = 0;     // records found unreadable since the launch
    qsizetype m_keptWithTasks = 0; // readable records kept aside with their unreadable task
    std::optional<QString> m_earliestDate;
};
