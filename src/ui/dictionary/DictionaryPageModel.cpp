/*
 * Turns the dictionary's entries and the store's projects into one flat list of rows, and carries
 * the page's edits back. A change signalled by either source runs rebuild, which works out the
 * whole list afresh and splices it over the old one. Entry rows hold an index and an id, not the
 * texts, so data depends on the rows matching the dictionary's current list. Drafts are kept apart
 * from the rows, by section, and so outlast a rebuild. Actions name entries by id and change the
 * dictionary or store, not the rows.
 */
#include "DictionaryPageModel.h"

#include "EntryEdit.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/StoreProjects.h"
#include "store/TextLimits.h"
#include "ui/projects/ProjectPagesServices.h"

#include <algorithm>

namespace {

const QString personal; // the personal section's key

// Dereferences without a check: callers test m_services first.
DictionaryManager& dictionaryOf(ProjectPagesServices* services)
{
    return services->dictionary();
}

} // namespace

// Both helpers are children of this model and live as long as it does, so their plain pointers
// need no checks.
DictionaryPageModel::DictionaryPageModel(QObject* parent)
    : SplicedListModel(parent), m_deleteConfirmation(new DeleteConfirmation(this)),
      m_importSheet(new BulkImportModel(this))
{
}

void DictionaryPageModel::setServices(ProjectPagesServices* services)
{
    if (m_services == services)
        return;
    if (m_services) {
        // Drops every connection from this sender to the model, the lambda's included, since that
        // one has the model as its context. Otherwise the old services would go on triggering
        // rebuilds.
        disconnect(&m_services->store().records(), nullptr, this, nullptr);
        disconnect(&m_services->dictionary(), nullptr, this, nullptr);
    }
    m_services = services;
    if (m_services) {
        // Rows index the dictionary's list: they follow each change at once.
        connect(&m_services->dictionary(), &DictionaryManager::entriesChanged, this, &DictionaryPageModel::rebuild);
        connect(&m_services->dictionary(), &DictionaryManager::activeTagIdChanged, this, &DictionaryPageModel::rebuild);
        // The list of projects shapes both the rows and the import sheet's choices. The sheet is
        // told as well so that it can drop a chosen project that no longer exists.
        connect(&m_services->store().records(), &StoreRecords::tagsChanged, this, [this] {
            rebuild();
            m_importSheet->targetsMayHaveChanged();
        });
    }
    m_importSheet->setServices(m_services);
    Q_EMIT servicesChanged();
    rebuild();
}

// ---- rows ----

void DictionaryPageModel::rebuild()
{
    // Without services this stays empty, and the splice then clears the list.
    QList<Row> rows;
    if (m_services) {
        const QList<DictionaryManager::DictEntry>& entries = dictionaryOf(m_services).entries();
        const QList<TagModel>& tags = m_services->store().tags();
        QHash<QString, QList<qsizetype>> bySection;
        // One pass groups the entries by section, so sections need not search the whole list
        // again. Within a section the dictionary's order is kept. An entry whose tag id matches no
        // current project gets no row.
        for (qsizetype i = 0; i < entries.size(); ++i)
            bySection[entries.at(i).tagId.value_or(personal)].append(i);
        const auto section = [&](const QString& key) {
            rows.append({Kind::Label, key});
            const QList<qsizetype> indices = bySection.value(key);
            // The last row is looked at before the new one is appended, so only the entry right
            // after the label is first in its card. Two entries give Label, Entry (first), Entry,
            // Add; an empty section gives Label, Add (first).
            for (qsizetype i : indices)
                rows.append({Kind::Entry, key, i, entries.at(i).id, rows.last().kind == Kind::Label});
            rows.append({Kind::Add, key, -1, QString(), indices.isEmpty()});
        };
        section(personal);
        for (const TagModel& tag : tags)
            section(tag.id);
        // Its section is empty like the personal one's, so only the kind tells this row from the
        // personal rows.
        rows.append({Kind::NewProject, QString()});
    }
    // the rows on screen stay, with what they hold: only what came or went is made or dropped
    spliceRows(m_rows, std::move(rows), [](const Row& a, const Row& b) { return a.sameAs(b); });
}

int DictionaryPageModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a row has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DictionaryPageModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || !m_services)
        return {};
    const Row& row = m_rows.at(index.row());
    // Label, add and new-project rows carry -1 and get no entry, so the entry roles answer with
    // empty text for them.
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
    // Cleaned the same way as in addTerm, so the role is true just when the draft leaves a term to
    // add.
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
    // The empty key is ruled out first: the personal section never counts as active.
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
    // The add row is searched for because its position shifts as entries come and go.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).kind == Kind::Add && m_rows.at(i).section == section)
            Q_EMIT dataChanged(index(int(i)), index(int(i)), {DraftTermRole, DraftHintRole, CanAddRole});
}

void DictionaryPageModel::setDraftTerm(const QString& section, const QString& text)
{
    // A missing draft reads as empty text, so contains is needed to tell it from a stored empty
    // one: the first empty text for a section is still stored and signalled.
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
    // Stored directly, not through the setters, so that the add row is signalled once for both
    // drafts.
    m_draftHints.insert(section, QString());
    m_draftTerms.insert(section, QString());
    draftChanged(section);
}

QVariantMap DictionaryPageModel::commitEdit(const QString& section, const QString& entryId, const QString& draftTerm,
                                            const QString& draftHint)
{
    // The typed texts are the answer when there are no services or the entry has gone meanwhile,
    // so the fields keep what was typed.
    QVariantMap shown{{QStringLiteral("term"), draftTerm}, {QStringLiteral("hint"), draftHint}};
    if (!m_services)
        return shown;
    DictionaryManager& dictionary = dictionaryOf(m_services);
    const auto& entries = dictionary.entries();
    const auto found = std::find_if(entries.cbegin(), entries.cend(), [&](const auto& e) { return e.id == entryId; });
    if (found == entries.cend())
        return shown;
    // Worked out before the dictionary changes: found points into its list and is not used after
    // an update.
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
    // The section and id are captured by value, as the rows may be rebuilt while the question is
    // open.
    m_deleteConfirmation->ask(QStringLiteral("Delete entry?"),
                              QStringLiteral("Delete \"%1\" from the dictionary? This cannot be undone.").arg(term),
                              [this, section, entryId] { removeEntry(section, entryId); });
}

void DictionaryPageModel::toggleActiveProject(const QString& projectId, bool shownActive)
{
    if (!m_services)
        return;
    DictionaryManager& dictionary = dictionaryOf(m_services);
    // For example, a toggle that showed inactive for a project made active meanwhile stops here,
    // and the project stays active.
    if (shownActive != isActive(projectId)) {
        rebuild(); // what was shown is out of date: show the state as it is
        return;
    }
    // Turning the active project off leaves none active; turning another on replaces the one
    // before.
    dictionary.setActiveTagId(shownActive ? std::nullopt : std::optional(projectId));
    dictionary.save();
}

void DictionaryPageModel::setNewProjectName(const QString& name)
{
    if (m_newProjectName == name)
        return;
    m_newProjectName = name;
    // Also the notify signal of canCreateProject, which depends on the name.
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
    // A name differing only in case reuses the existing project: "alpha" activates "Alpha" and
    // creates nothing. The id is copied, so the iterator is not needed once the store changes.
    const QString id = same != tags.cend() ? same->id : store.projects().createTag(name);
    DictionaryManager& dictionary = dictionaryOf(m_services);
    dictionary.setActiveTagId(id);
    dictionary.save();
    // Goes through the setter so that the field and canCreateProject follow.
    setNewProjectName(QString());
}
