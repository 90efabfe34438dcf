#include "store/DictionaryManager.h"

#include "platform/Clock.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/BulkTerms.h"
#include "store/DateUtils.h"
#include "store/Records.h"
#include "store/StoredCollection.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"

#include <QJsonArray>
#include <QJsonDocument>

DictionaryManager::DictionaryManager(const Dependencies& deps, QObject* parent) : QObject(parent), m_deps(deps)
{
    Q_ASSERT(deps.defaults && deps.clock);
    connect(deps.defaults, &UserDefaults::groupEnded, this, [this](bool committed) {
        saveEnded(committed);
        if (std::exchange(m_importWriting, false))
            Q_EMIT importWritten(committed);
    });
    load();
}

namespace {

// The stored value: the terms, each read on its own so that one that cannot be
// read costs only itself, and the project in use.
struct StoredDictionary
{
    std::optional<QString> activeTagId;
    std::optional<QJsonArray> entries;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("activeTagId", r.activeTagId);
        visit("entries", r.entries);
    }
};

} // namespace

QJsonObject DictionaryManager::toJson(const DictEntry& entry)
{
    return JsonFields::toObject(entry);
}

std::optional<DictionaryManager::DictEntry> DictionaryManager::fromJson(const QJsonObject& o)
{
    DictEntry e;
    e.id = newRecordId();
    if (!JsonFields::readInto(e, o))
        return std::nullopt;
    return e;
}

void DictionaryManager::setEntries(QList<DictEntry> entries)
{
    m_entries = std::move(entries);
    Q_EMIT entriesChanged();
}

void DictionaryManager::setActiveTagId(const std::optional<QString>& tagId)
{
    m_activeTagId = tagId;
    Q_EMIT activeTagIdChanged();
}

// Entry by entry: one term that cannot be read costs only itself, and the stored
// value is kept aside before the next save replaces it.
void DictionaryManager::load()
{
    const auto value = m_deps.defaults->value(SettingsKeys::dictionaries);
    if (!value)
        return;
    m_unreadable = true;
    if (value->kind != UserDefaults::Kind::Data) {
        qCWarning(lcStoredCollection) << SettingsKeys::dictionaries
                                      << "holds a value that is not data; the dictionary starts empty";
        return;
    }
    StoredDictionary stored;
    const bool whole = JsonFields::readInto(stored, QJsonDocument::fromJson(value->bytes).object());
    if (!stored.entries) {
        qCWarning(lcStoredCollection) << SettingsKeys::dictionaries << "is not a readable dictionary; it starts empty";
        return;
    }
    QList<DictEntry> decoded;
    qsizetype skipped = 0;
    for (const QJsonValue& v : std::as_const(*stored.entries)) {
        if (auto entry = v.isObject() ? fromJson(v.toObject()) : std::nullopt)
            decoded.append(std::move(*entry));
        else
            ++skipped;
    }
    m_unreadable = skipped > 0 || !whole; // an active project of another type is lost
    if (m_unreadable)
        qCWarning(lcStoredCollection) << SettingsKeys::dictionaries << ": skipped" << skipped << "unreadable of"
                                      << stored.entries->size() << "terms";
    setEntries(std::move(decoded));
    setActiveTagId(stored.activeTagId);
}

// A save of ours can still roll back with the transaction that holds it, so until
// the stored value is our own last write it may be the unreadable one: look each time.
bool DictionaryManager::keepUnreadableAside()
{
    if (!m_unreadable)
        return true;
    const auto current = m_deps.defaults->value(SettingsKeys::dictionaries);
    if (current && m_lastWritten && current->kind == UserDefaults::Kind::Data && current->bytes == *m_lastWritten)
        return true;
    return keepUnreadable(*m_deps.defaults, SettingsKeys::dictionaries);
}

QByteArray DictionaryManager::storedValue(const std::optional<QString>& activeTagId, const QList<DictEntry>& entries)
{
    StoredDictionary stored{activeTagId, QJsonArray()};
    for (const DictEntry& e : entries)
        stored.entries->append(toJson(e));
    // through a QJsonObject: its keys in sorted order, as every earlier version wrote them
    return QJsonDocument(JsonFields::toObject(stored)).toJson(QJsonDocument::Compact);
}

void DictionaryManager::save()
{
    saveValue(storedValue(m_activeTagId, m_entries));
}

void DictionaryManager::saveValue(const QByteArray& bytes)
{
    if (!keepUnreadableAside()) {
        qCWarning(lcStoredCollection) << "not saving the dictionary: its unreadable value could not be kept aside";
        m_saveWaiting = true;
        saveEnded(false);
        return;
    }
    writeStored(bytes);
}

// The value, or its removal (none); settled by the end of the group that holds it.
void DictionaryManager::writeStored(const std::optional<QByteArray>& bytes)
{
    bool written = false;
    {
        // Its own group when no other holds it: its end tells whether the write committed.
        const UserDefaults::Group group(*m_deps.defaults);
        // Waiting only once the group has begun: beginning it may first end an import
        // written over turns, and that end is not this write's.
        m_writing = bytes.value_or(QByteArray());
        m_saveWaiting = true;
        written = bytes ? m_deps.defaults->setData(SettingsKeys::dictionaries, *bytes)
                        : m_deps.defaults->remove(SettingsKeys::dictionaries);
    }
    if (!written && m_saveWaiting)
        saveEnded(false); // no group could even begin (no database)
}

// The group holding our write has ended; a later save writes the whole value again.
void DictionaryManager::saveEnded(bool committed)
{
    if (!std::exchange(m_saveWaiting, false))
        return;
    m_saveOwed = !committed;
    if (committed) {
        m_lastWritten = std::exchange(m_writing, {});
        return;
    }
    m_writing.clear();
    qCWarning(lcStoredCollection)
        << "the dictionary's save did not reach the disk; it is kept in memory and saved again";
    Q_EMIT saveFailed();
}

QList<DictionaryManager::DictEntry> DictionaryManager::personalEntries() const
{
    QList<DictEntry> out;
    for (const DictEntry& e : m_entries)
        if (!e.tagId)
            out.append(e);
    return out;
}

QList<DictionaryManager::DictEntry> DictionaryManager::entriesForTag(const QString& tagId) const
{
    QList<DictEntry> out;
    for (const DictEntry& e : m_entries)
        if (e.tagId == tagId)
            out.append(e);
    return out;
}

void DictionaryManager::suppressStream()
{
    if (m_deps.suppression)
        m_deps.suppression->suppressFor(std::chrono::seconds(8));
}

QJsonObject DictionaryManager::upsertBody(const DictEntry& entry)
{
    return JsonFields::body(entry);
}

// New and changed terms are both written by one POST.
void DictionaryManager::enqueueUpsert(const DictEntry& entry)
{
    if (m_deps.outbox)
        m_deps.outbox->enqueue(QStringLiteral("POST"), QStringLiteral("/dictionaries"), upsertBody(entry), entry.id);
}

QString DictionaryManager::add(const std::optional<QString>& tagId, const QString& term, const QString& hint)
{
    const DictEntry entry{newRecordId(), term, hint, tagId};
    suppressStream();
    m_entries.append(entry);
    Q_EMIT entriesChanged();
    save();
    enqueueUpsert(entry);
    return entry.id;
}

QString DictionaryManager::addEntry(const QString& term, const QString& hint)
{
    return add(std::nullopt, term, hint);
}

QString DictionaryManager::addProjectEntry(const QString& tagId, const QString& term, const QString& hint)
{
    return add(tagId, term, hint);
}

void DictionaryManager::remove(const QString& id, bool personalOnly)
{
    suppressStream();
    m_entries.removeIf([&](const DictEntry& e) { return e.id == id && !(personalOnly && e.tagId); });
    Q_EMIT entriesChanged();
    save();
    // Queued also when nothing matched here: the server may still hold it.
    if (m_deps.sync)
        m_deps.sync->deleteDictionaryEntry(id);
}

void DictionaryManager::removePersonalEntry(const QString& id)
{
    remove(id, true);
}

void DictionaryManager::removeProjectEntry(const QString& id)
{
    remove(id, false);
}

void DictionaryManager::update(const QString& id, const QString& term, const QString& hint, bool personalOnly)
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(),
                                    [&](const DictEntry& e) { return e.id == id && !(personalOnly && e.tagId); });
    if (found == m_entries.end())
        return;
    suppressStream();
    found->term = term;
    found->hint = hint;
    const DictEntry updated = *found;
    Q_EMIT entriesChanged();
    save();
    enqueueUpsert(updated);
}

void DictionaryManager::updatePersonalEntry(const QString& id, const QString& term, const QString& hint)
{
    update(id, term, hint, true);
}

void DictionaryManager::updateEntry(const QString& id, const QString& term, const QString& hint)
{
    update(id, term, hint, false);
}

void DictionaryManager::removeEntriesForTag(const QString& tagId)
{
    QStringList removed;
    for (const DictEntry& e : std::as_const(m_entries))
        if (e.tagId == tagId)
            removed.append(e.id);
    m_entries.removeIf([&](const DictEntry& e) { return e.tagId == tagId; });
    Q_EMIT entriesChanged();
    if (m_activeTagId == tagId)
        setActiveTagId(std::nullopt);
    save();
    if (m_deps.sync && m_deps.outbox) {
        const SyncOutbox::Batch batch(*m_deps.outbox);
        for (const QString& id : std::as_const(removed))
            m_deps.sync->deleteDictionaryEntry(id);
    }
}

void DictionaryManager::clearAll()
{
    setEntries({});
    setActiveTagId(std::nullopt);
    if (!keepUnreadableAside())
        return; // leave the unreadable value where it is rather than lose it
    writeStored(std::nullopt);
}

int DictionaryManager::importBulk(const QString& text, const std::optional<QString>& tagId)
{
    return importTerms(BulkTerms::read(text), tagId);
}

int DictionaryManager::importTerms(const BulkTerms& read, const std::optional<QString>& tagId)
{
    return applyImport(prepareImport(importBase(), read, tagId));
}

DictionaryManager::ImportBase DictionaryManager::importBase() const
{
    return {m_entries, m_activeTagId, isoTimestamp(m_deps.clock->now())};
}

DictionaryManager::PreparedImport DictionaryManager::prepareImport(ImportBase base, const BulkTerms& read,
                                                                   const std::optional<QString>& tagId)
{
    PreparedImport out{std::move(base), {}, {}, {}};
    if (read.refused() || read.terms.isEmpty())
        return out;
    out.added.reserve(read.terms.size());
    QList<OutboxOp> uploads;
    uploads.reserve(read.terms.size());
    for (const BulkTerms::Term& t : read.terms) {
        const DictEntry& e = out.added.emplace_back(DictEntry{newRecordId(), t.term, t.hint, tagId});
        const QByteArray body = QJsonDocument(upsertBody(e)).toJson(QJsonDocument::Compact);
        uploads.append(
            SyncOutbox::makeOp(QStringLiteral("POST"), QStringLiteral("/dictionaries"), body, e.id, out.base.queuedAt));
    }
    out.uploads = OutboxRows::Encoded::of(std::move(uploads));
    out.stored = storedValue(out.base.activeTagId, out.base.entries + out.added);
    return out;
}

int DictionaryManager::applyImport(const PreparedImport& prepared, UserDefaults::Group::Writes writes)
{
    m_lastImportMadeOn = prepared.madeOn;
    if (prepared.added.isEmpty())
        return 0;
    const bool unchanged = m_entries == prepared.base.entries && m_activeTagId == prepared.base.activeTagId;
    // The terms and their uploads reach the disk together, in one transaction.
    const UserDefaults::Group group(*m_deps.defaults, writes); // ends an import still written first
    m_importWriting = true;
    suppressStream();
    m_entries.append(prepared.added);
    Q_EMIT entriesChanged();
    if (unchanged)
        saveValue(prepared.stored);
    else
        save();
    if (m_deps.outbox)
        m_deps.outbox->append(prepared.uploads); // one write for the whole paste
    return int(prepared.added.size());
}

void DictionaryManager::finishImportWriting()
{
    if (m_importWriting)
        m_deps.defaults->flushToDisk(); // any use of the store first makes the rest and commits it
}

void DictionaryManager::mergeServerEntries(const QList<DictEntry>& serverEntries, const QSet<QString>& pendingIds)
{
    QList<DictEntry> merged;
    for (const DictEntry& e : serverEntries)
        if (!pendingIds.contains(e.id))
            merged.append(e);
    // A term with a change still queued keeps its local version.
    for (const DictEntry& e : std::as_const(m_entries))
        if (pendingIds.contains(e.id))
            merged.append(e);
    setEntries(std::move(merged));
    save();
}

void DictionaryManager::pruneActiveTag(const QSet<QString>& tagIds)
{
    if (!m_activeTagId || tagIds.contains(*m_activeTagId))
        return;
    setActiveTagId(std::nullopt);
    save();
}

QString DictionaryManager::promptText(const std::optional<QString>& projectName) const
{
    const auto written = [](const QList<DictEntry>& entries) {
        QStringList parts;
        for (const DictEntry& e : entries)
            parts.append(e.hint.isEmpty() ? e.term : e.term + u'=' + e.hint);
        return parts.join(QStringLiteral(", "));
    };
    QStringList groups;
    if (const QList<DictEntry> personal = personalEntries(); !personal.isEmpty())
        groups.append(written(personal));
    if (m_activeTagId) {
        if (const QList<DictEntry> project = entriesForTag(*m_activeTagId); !project.isEmpty()) {
            const QString list = written(project);
            groups.append(projectName && !projectName->isEmpty() ? u'[' + *projectName + QStringLiteral("] ") + list
                                                                 : list);
        }
    }
    return groups.join(QStringLiteral("; "));
}
