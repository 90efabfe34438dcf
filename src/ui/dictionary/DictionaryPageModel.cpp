#include "DictionaryPageModel.h"

#include "EntryEdit.h"
#include "LayoutCost.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/PoolWork.h"
#include "store/StoreProjects.h"
#include "store/TextLimits.h"
#include "store/TextUnits.h"
#include "ui/design/MenuItems.h"
#include "ui/projects/ProjectPagesServices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace {

const QString personal; // the personal section's key

DictionaryManager& dictionaryOf(ProjectPagesServices* services)
{
    return services->dictionary();
}

} // namespace

DictionaryPageModel::DictionaryPageModel(QObject* parent)
    : SplicedListModel(parent), m_deleteConfirmation(new DeleteConfirmation(this))
{
}

void DictionaryPageModel::setServices(ProjectPagesServices* services)
{
    if (m_services == services)
        return;
    if (m_services) {
        disconnect(&m_services->store().records(), nullptr, this, nullptr);
        disconnect(&m_services->dictionary(), nullptr, this, nullptr);
    }
    m_services = services;
    if (m_services) {
        // Rows index the dictionary's list: they follow each change at once.
        connect(&m_services->dictionary(), &DictionaryManager::entriesChanged, this, &DictionaryPageModel::rebuild);
        connect(&m_services->dictionary(), &DictionaryManager::activeTagIdChanged, this, &DictionaryPageModel::rebuild);
        connect(&m_services->store().records(), &StoreRecords::tagsChanged, this, [this] {
            // A target project that is gone no longer receives an import.
            if (m_bulkTarget && !m_services->store().tagsById().contains(*m_bulkTarget))
                m_bulkTarget.reset();
            rebuild();
            Q_EMIT targetsChanged();
        });
    }
    Q_EMIT servicesChanged();
    rebuild();
    Q_EMIT targetsChanged();
}

// ---- rows ----

void DictionaryPageModel::rebuild()
{
    QList<Row> rows;
    if (m_services) {
        const QList<DictionaryManager::DictEntry>& entries = dictionaryOf(m_services).entries();
        const QList<TagModel>& tags = m_services->store().tags();
        QHash<QString, QList<qsizetype>> bySection;
        for (qsizetype i = 0; i < entries.size(); ++i)
            bySection[entries.at(i).tagId.value_or(personal)].append(i);
        const auto section = [&](const QString& key) {
            rows.append({Kind::Label, key});
            const QList<qsizetype> indices = bySection.value(key);
            for (qsizetype i : indices)
                rows.append({Kind::Entry, key, i, entries.at(i).id, rows.last().kind == Kind::Label});
            rows.append({Kind::Add, key, -1, QString(), indices.isEmpty()});
        };
        section(personal);
        for (const TagModel& tag : tags)
            section(tag.id);
        rows.append({Kind::NewProject, QString()});
    }
    // the rows on screen stay, with what they hold: only what came or went is made or dropped
    spliceRows(m_rows, std::move(rows), [](const Row& a, const Row& b) { return a.sameAs(b); });
}

int DictionaryPageModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DictionaryPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || !m_services)
        return {};
    const Row& row = m_rows.at(index.row());
    const auto* entry = row.entry >= 0 ? &dictionaryOf(m_services).entries().at(row.entry) : nullptr;
    switch (role) {
    case KindRole: return QVariant::fromValue(row.kind);
    case SectionRole: return row.section;
    case SectionNameRole: return sectionName(row.section);
    case ActiveRole: return isActive(row.section);
    case EntryIdRole: return entry ? entry->id : QString();
    case TermRole: return entry ? entry->term : QString();
    case HintRole: return entry ? entry->hint : QString();
    case FirstInCardRole: return row.firstInCard;
    case LastInCardRole: return row.kind == Kind::Add;
    case DraftTermRole: return draftTerm(row.section);
    case DraftHintRole: return draftHint(row.section);
    case CanAddRole: return !cleanTypedText(draftTerm(row.section)).isEmpty();
    case ShownTermRole: return entry ? bidiIsolated(entry->term) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> DictionaryPageModel::roleNames() const
{
    return {
        {KindRole, "kind"},           {SectionRole, "section"},         {SectionNameRole, "sectionName"},
        {ActiveRole, "active"},       {EntryIdRole, "entryId"},         {TermRole, "term"},
        {HintRole, "hint"},           {FirstInCardRole, "firstInCard"}, {LastInCardRole, "lastInCard"},
        {DraftTermRole, "draftTerm"}, {DraftHintRole, "draftHint"},     {CanAddRole, "canAdd"},
        {ShownTermRole, "shownTerm"},
    };
}

bool DictionaryPageModel::isActive(const QString& section) const
{
    return !section.isEmpty() && m_services && dictionaryOf(m_services).activeTagId() == section;
}

QString DictionaryPageModel::sectionName(const QString& section) const
{
    if (section.isEmpty())
        return QStringLiteral("Personal");
    return m_services ? bidiIsolated(m_services->store().tagsById().value(section).name) : QString();
}

// ---- adding and editing ----

void DictionaryPageModel::draftChanged(const QString& section)
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).kind == Kind::Add && m_rows.at(i).section == section)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {DraftTermRole, DraftHintRole, CanAddRole});
}

void DictionaryPageModel::setDraftTerm(const QString& section, const QString& text)
{
    if (m_draftTerms.value(section) == text && m_draftTerms.contains(section))
        return;
    m_draftTerms.insert(section, text);
    draftChanged(section);
}

void DictionaryPageModel::setDraftHint(const QString& section, const QString& text)
{
    if (m_draftHints.value(section) == text && m_draftHints.contains(section))
        return;
    m_draftHints.insert(section, text);
    draftChanged(section);
}

void DictionaryPageModel::addTerm(const QString& section)
{
    const QString term = cleanTypedText(draftTerm(section));
    if (term.isEmpty() || !m_services)
        return;
    const QString hint = cleanTypedText(draftHint(section));
    DictionaryManager& dictionary = dictionaryOf(m_services);
    if (section.isEmpty())
        dictionary.addEntry(term, hint);
    else
        dictionary.addProjectEntry(section, term, hint);
    m_draftHints.insert(section, QString());
    m_draftTerms.insert(section, QString());
    draftChanged(section);
}

QVariantMap DictionaryPageModel::commitEdit(const QString& section, const QString& entryId, const QString& draftTerm,
                                            const QString& draftHint)
{
    QVariantMap shown{{QStringLiteral("term"), draftTerm}, {QStringLiteral("hint"), draftHint}};
    if (!m_services)
        return shown;
    DictionaryManager& dictionary = dictionaryOf(m_services);
    const auto& entries = dictionary.entries();
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.id == entryId; });
    if (found == entries.cend())
        return shown;
    const EntryEdit edit = EntryEdit::of(draftTerm, draftHint, found->term, found->hint);
    shown = {{QStringLiteral("term"), edit.term}, {QStringLiteral("hint"), edit.hint}};
    if (edit.outcome != EntryEdit::Outcome::Commit)
        return shown;
    if (section.isEmpty())
        dictionary.updatePersonalEntry(entryId, edit.term, edit.hint);
    else
        dictionary.updateEntry(entryId, edit.term, edit.hint);
    return shown;
}

void DictionaryPageModel::removeEntry(const QString& section, const QString& entryId)
{
    if (!m_services)
        return;
    if (section.isEmpty())
        dictionaryOf(m_services).removePersonalEntry(entryId);
    else
        dictionaryOf(m_services).removeProjectEntry(entryId);
}

void DictionaryPageModel::requestRemoval(const QString& section, const QString& entryId, const QString& term)
{
    m_deleteConfirmation->ask(QStringLiteral("Delete entry?"),
                              QStringLiteral("Delete \"%1\" from the dictionary? This cannot be undone.").arg(term),
                              [this, section, entryId] { removeEntry(section, entryId); });
}

void DictionaryPageModel::toggleActiveProject(const QString& projectId, bool shownActive)
{
    if (!m_services)
        return;
    DictionaryManager& dictionary = dictionaryOf(m_services);
    if (shownActive != isActive(projectId)) {
        rebuild(); // what was shown is out of date: show the state as it is
        return;
    }
    dictionary.setActiveTagId(shownActive ? std::nullopt : std::optional(projectId));
    dictionary.save();
}

void DictionaryPageModel::setNewProjectName(const QString& name)
{
    if (m_newProjectName == name)
        return;
    m_newProjectName = name;
    Q_EMIT newProjectNameChanged();
}

bool DictionaryPageModel::canCreateProject() const
{
    return !cleanTypedText(m_newProjectName).isEmpty();
}

void DictionaryPageModel::createProject()
{
    const QString name = cleanTypedText(m_newProjectName);
    if (name.isEmpty() || !m_services)
        return;
    AppStore& store = m_services->store();
    const QString lowered = name.toLower();
    const auto& tags = store.tags();
    const auto same =
        std::find_if(tags.cbegin(), tags.cend(), [&](const TagModel& t) { return t.name.toLower() == lowered; });
    const QString id = same != tags.cend() ? same->id : store.projects().createTag(name);
    DictionaryManager& dictionary = dictionaryOf(m_services);
    dictionary.setActiveTagId(id);
    dictionary.save();
    setNewProjectName(QString());
}

// ---- the import sheet ----

void DictionaryPageModel::setShowBulkImport(bool shown)
{
    if (m_showBulkImport == shown)
        return;
    m_showBulkImport = shown;
    Q_EMIT bulkChanged();
}

namespace {

// The first lines of a text too long for the editor, each cut short, characters
// that have no place in text shown as U+FFFD. Reads no further than a screenful of
// long lines would reach.
QString headOf(const QString& text, int lines, qsizetype lineLength)
{
    const qsizetype end = std::min(text.size(), qsizetype(lines) * lineLength * 8);
    QStringList shown{QString()};
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (TextUnits::isLineBreak(c.unicode())) {
            if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n')
                ++i;
            if (shown.size() == lines)
                break;
            shown.append(QString());
        } else if (shown.last().size() < lineLength) {
            shown.last().append(isUnusableAt(text, i) ? QChar(QChar::ReplacementCharacter) : c);
        } else if (shown.last().size() == lineLength) {
            shown.last().append(QChar(0x2026));
        }
    }
    const QString head = shown.join(u'\n');
    return head.left(LayoutCost::fittingLength(head, LayoutCost::budget / 5));
}

} // namespace

bool DictionaryPageModel::editorHolds(const QString& text)
{
    return text.size() <= editorTextLimit && LayoutCost::of(text) <= LayoutCost::budget;
}

void DictionaryPageModel::setBulkText(const QString& text)
{
    if (m_bulkText.size() == text.size() && m_bulkText == text)
        return;
    m_bulkText = text;
    m_bulkLarge = !editorHolds(text);
    m_bulkHead.clear();
    m_read.reset();
    const quint64 reading = ++m_readsStarted;
    if (!m_bulkLarge) {
        m_read = Reading{BulkTerms::read(text), TextUnits::isBlank(text)};
    } else {
        m_bulkHead = headOf(text, headLines, headLineLength);
        QFuture<Reading> read = runOnPool(m_services ? m_services->workers() : nullptr, [text] {
            return Reading{BulkTerms::read(text), TextUnits::isBlank(text)};
        });
        read.then(this, [this, reading](Reading done) {
            if (reading != m_readsStarted)
                return; // the text changed meanwhile
            m_read = std::move(done);
            Q_EMIT bulkTextChanged();
        });
    }
    Q_EMIT bulkTextChanged();
}

bool DictionaryPageModel::pasteLarge(int selectionStart, int selectionEnd, bool selection)
{
    if (bulkLarge())
        return true; // the editor does not hold this text
    const QString pasted =
        QGuiApplication::clipboard()->text(selection ? QClipboard::Selection : QClipboard::Clipboard);
    const qsizetype from = std::clamp<qsizetype>(std::min(selectionStart, selectionEnd), 0, m_bulkText.size());
    const qsizetype to = std::clamp<qsizetype>(std::max(selectionStart, selectionEnd), from, m_bulkText.size());
    const QString whole =
        from == 0 && to == m_bulkText.size() ? pasted : m_bulkText.first(from) + pasted + m_bulkText.sliced(to);
    if (editorHolds(whole))
        return false;
    setBulkText(whole);
    return true;
}

QString DictionaryPageModel::bulkSizeText() const
{
    return QStringLiteral("%1 characters pasted; the first lines:").arg(BulkTerms::countText(m_bulkText.size()));
}

int DictionaryPageModel::bulkPreviewCount() const
{
    return m_read ? int(std::min<qsizetype>(m_read->terms.found, std::numeric_limits<int>::max())) : 0;
}

QString DictionaryPageModel::bulkPreviewText() const
{
    if (!m_read)
        return QStringLiteral("Counting\u2026");
    const int count = bulkPreviewCount();
    return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(BulkTerms::countText(count));
}

QString DictionaryPageModel::bulkNotice() const
{
    if (!m_read)
        return {};
    const QString refusal = m_read->terms.refusal();
    return refusal.isEmpty() ? m_read->terms.skippedText() : refusal;
}

bool DictionaryPageModel::bulkRefused() const
{
    return m_read && m_read->terms.refused();
}

// Not while the text is being read, nor when it passes a limit, nor while an import is written.
bool DictionaryPageModel::canImport() const
{
    return m_read && !m_read->blank && !m_read->terms.refused() && !m_importing;
}

QStringList DictionaryPageModel::targetNames() const
{
    QStringList names{QStringLiteral("Personal")};
    if (m_services)
        for (const TagModel& tag : m_services->store().tags())
            names.append(bidiIsolated(tag.name));
    return names;
}

QVariantList DictionaryPageModel::targetMenu() const
{
    const QStringList names = targetNames();
    const int chosen = targetIndex();
    QVariantList rows;
    for (int i = 0; i < names.size(); ++i)
        rows.append(MenuItems::entry(names.at(i), i, i == chosen));
    return rows;
}

// The choice is kept as the project's id: the list may change under it.
int DictionaryPageModel::targetIndex() const
{
    if (!m_bulkTarget || !m_services)
        return 0;
    const auto& tags = m_services->store().tags();
    for (qsizetype i = 0; i < tags.size(); ++i)
        if (tags.at(i).id == *m_bulkTarget)
            return int(i) + 1;
    return 0;
}

void DictionaryPageModel::setTargetIndex(int index)
{
    std::optional<QString> target;
    if (m_services && index > 0 && index <= m_services->store().tags().size())
        target = m_services->store().tags().at(index - 1).id;
    if (target == m_bulkTarget)
        return;
    m_bulkTarget = target;
    Q_EMIT targetsChanged();
}

// The records, their uploads and the stored value are made on a worker; only their
// writing, one transaction spread over the next turns, runs here. The sheet closes
// at once; the notice follows once the transaction has ended.
void DictionaryPageModel::importPasted()
{
    if (!m_services || !canImport())
        return;
    DictionaryManager& dictionary = dictionaryOf(m_services);
    m_importing = true;
    m_importSkipped = m_read->terms.skippedText();
    QFuture<DictionaryManager::PreparedImport> prepared = runOnPool(
        m_services->workers(), [base = dictionary.importBase(), terms = m_read->terms, target = m_bulkTarget] {
            return DictionaryManager::prepareImport(base, terms, target);
        });
    prepared.then(this, [this, target = m_bulkTarget](const DictionaryManager::PreparedImport& ready) {
        // A project deleted meanwhile takes no terms.
        const bool gone = !m_services || (target && !m_services->store().tagsById().contains(*target));
        DictionaryManager* dictionary = gone ? nullptr : &dictionaryOf(m_services);
        m_importCount = dictionary ? dictionary->applyImport(ready, UserDefaults::Group::OverTurns) : 0;
        const auto written = [this] {
            m_importing = false;
            Q_EMIT bulkTextChanged();
            QTimer::singleShot(importDoneDelayMs, this, [this] {
                m_showImportDone = true;
                Q_EMIT importDoneChanged();
            });
        };
        if (dictionary && dictionary->importWriting())
            connect(dictionary, &DictionaryManager::importWritten, this, written, Qt::SingleShotConnection);
        else
            written();
    });
    setBulkText(QString());
    setShowBulkImport(false);
}

void DictionaryPageModel::dismissImportDone()
{
    m_showImportDone = false;
    Q_EMIT importDoneChanged();
}

QString DictionaryPageModel::importDoneTitle() const
{
    return m_importCount == 1 ? QStringLiteral("Imported 1 entry")
                              : QStringLiteral("Imported %1 entries").arg(m_importCount);
}
