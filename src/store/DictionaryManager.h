#pragma once

#include "platform/JsonFields.h"
#include "platform/UserDefaults.h"
#include "store/OutboxRows.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThread>

#include <optional>

class Clock;
struct BulkTerms;
class SuppressionWindow;
class SyncOutbox;
class SyncService;

// The voice dictionary: personal terms and per-project terms, each with an
// optional hint, that recognition, transcription and parsing should get right.
// Kept under "pendro.dictionaries"; every user change is mirrored to the backend
// through the outbox. One instance per process, created by the composition root.
class DictionaryManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)

public:
    struct DictEntry
    {
        QString id;
        QString term;
        QString hint;                 // empty when there is none, never absent
        std::optional<QString> tagId; // absent for a personal term

        // Stored and sent by this list: a missing "id" keeps the one the reader
        // made, a missing "hint" the empty text.
        template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
        {
            visit("id", JsonFields::defaulted(r.id));
            visit("term", r.term);
            visit("hint", JsonFields::defaulted(r.hint));
            visit("tagId", r.tagId);
        }

        friend bool operator==(const DictEntry&, const DictEntry&) = default;
    };

    struct Dependencies
    {
        UserDefaults* defaults = nullptr;
        Clock* clock = nullptr;
        // Without them changes stay local (some tests).
        SyncService* sync = nullptr;
        SyncOutbox* outbox = nullptr;
        SuppressionWindow* suppression = nullptr;
    };

    explicit DictionaryManager(const Dependencies& deps, QObject* parent = nullptr);

    const QList<DictEntry>& entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    // Direct assignment, for callers that then call save() themselves.
    void setEntries(QList<DictEntry> entries);

    // The project whose terms are in use; local only, never synced.
    const std::optional<QString>& activeTagId() const { return m_activeTagId; }
    void setActiveTagId(const std::optional<QString>& tagId);

    void load();
    // Writes the stored value. One that does not reach the disk (a full disk) is
    // told by `saveFailed` and stays owed until a later save commits.
    void save();
    // The stored value is not what memory holds: a save did not commit.
    bool saveOwed() const { return m_saveOwed && !m_saveWaiting; }

    QList<DictEntry> personalEntries() const;
    QList<DictEntry> entriesForTag(const QString& tagId) const;

    // Terms and hints are stored as given: callers trim them and skip empty terms.
    QString addEntry(const QString& term, const QString& hint);
    QString addProjectEntry(const QString& tagId, const QString& term, const QString& hint);
    void removePersonalEntry(const QString& id);
    void removeProjectEntry(const QString& id);
    void updatePersonalEntry(const QString& id, const QString& term, const QString& hint);
    void updateEntry(const QString& id, const QString& term, const QString& hint);
    // A deleted project's terms go, and so does the project as the active one.
    void removeEntriesForTag(const QString& tagId);
    // Sign-out: no terms, no active project, nothing stored; nothing is sent.
    void clearAll();

    // Adds every term found in pasted text (JSON entries, a JSON list of words, a
    // JSON object of word to hint, or lines "word (hint)") to the personal
    // dictionary or to one project. Returns how many were added: none when the text
    // is beyond the import's limits (`BulkTerms`).
    int importBulk(const QString& text, const std::optional<QString>& tagId);
    // The same with the text read already (`BulkTerms::read`, which may run on
    // another thread).
    int importTerms(const BulkTerms& read, const std::optional<QString>& tagId);

    // An import split so that only its writing runs here: `prepareImport` makes the
    // records, their uploads (rows included) and the stored value on any thread, from the list as
    // `importBase` took it; `applyImport` writes them in one transaction, at once or
    // over the next turns (`UserDefaults::Group::OverTurns`: `importWritten` tells
    // when it has ended). Should the list have changed in between, the stored value
    // is made again here.
    struct ImportBase
    {
        QList<DictEntry> entries;
        std::optional<QString> activeTagId;
        QString queuedAt; // the uploads' time (ISO 8601, UTC)
    };
    struct PreparedImport
    {
        ImportBase base;
        QList<DictEntry> added;
        OutboxRows::Encoded uploads; // with their rows, as the outbox stores them
        QByteArray stored;           // the stored value of the base with the added terms
        const QThread* madeOn = QThread::currentThread();
    };
    ImportBase importBase() const;
    static PreparedImport prepareImport(ImportBase base, const BulkTerms& read, const std::optional<QString>& tagId);
    // How many terms were added.
    int applyImport(const PreparedImport& prepared, UserDefaults::Group::Writes writes = UserDefaults::Group::AtOnce);
    // The transaction of the last import has not ended yet.
    bool importWriting() const { return m_importWriting; }
    // Makes the rest of the import's writes now and ends its transaction (a quit).
    void finishImportWriting();
    // The thread that prepared the import written last (null before any): tests
    // hold the window's thread to the writing alone.
    const QThread* lastImportMadeOn() const { return m_lastImportMadeOn; }

    // Applies a pull: the server's terms (as entries, their timestamps dropped) in
    // its order, then the local terms that still have queued changes.
    void mergeServerEntries(const QList<DictEntry>& serverEntries, const QSet<QString>& pendingIds);
    // Forgets an active project that no longer exists; `tagIds` are the projects' ids.
    void pruneActiveTag(const QSet<QString>& tagIds);

    // The dictionary as one prompt line: "term=hint, term; [Project] term".
    QString promptText(const std::optional<QString>& projectName) const;

    // JSON form of one entry: "tagId" left out when absent. Reading needs "term"
    // and gives a missing "id" a new one and a missing "hint" the empty text.
    static QJsonObject toJson(const DictEntry& entry);
    static std::optional<DictEntry> fromJson(const QJsonObject& object);

Q_SIGNALS:
    void entriesChanged();
    void activeTagIdChanged();
    // A save did not reach the disk (see saveOwed).
    void saveFailed();
    // The transaction of an import has ended: committed, or failed as `saveFailed` tells.
    void importWritten(bool committed);

private:
    bool keepUnreadableAside();
    static QByteArray storedValue(const std::optional<QString>& activeTagId, const QList<DictEntry>& entries);
    void saveValue(const QByteArray& bytes);
    void writeStored(const std::optional<QByteArray>& bytes);
    void saveEnded(bool committed);
    QString add(const std::optional<QString>& tagId, const QString& term, const QString& hint);
    void remove(const QString& id, bool personalOnly);
    void update(const QString& id, const QString& term, const QString& hint, bool personalOnly);
    void suppressStream();
    void enqueueUpsert(const DictEntry& entry);
    static QJsonObject upsertBody(const DictEntry& entry);

    Dependencies m_deps;
    QList<DictEntry> m_entries;
    std::optional<QString> m_activeTagId;
    const QThread* m_lastImportMadeOn = nullptr;
    bool m_unreadable = false;               // the stored value held parts we could not read
    std::optional<QByteArray> m_lastWritten; // our own last save, told apart from that value
    QByteArray m_writing;                    // the bytes of the save whose group has not ended yet
    bool m_saveWaiting = false;              // a save waits for the end of its group
    bool m_saveOwed = false;                 // the last save that ended did not commit
    bool m_importWriting = false;            // an import's transaction has not ended yet
};
