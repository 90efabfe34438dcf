/*
 * Backs a drop-down whose only state of its own is whether it is open. The selection lives in the
 * period and the projects in the store, so label() and options() are rebuilt from them on each
 * read, and a change signal from either is passed on as choicesChanged.
 */
#include "reports/ProjectFilterField.h"

#include "reports/ReportData.h"
#include "reports/ReportPeriod.h"
#include "reports/ReportPresentation.h"
#include "store/AppStore.h"
#include "store/TextLimits.h"

QList<ProjectFilterOption> projectFilterOptions(const QList<TagModel>& tags)
{
    QList<ProjectFilterOption> options = {{QStringLiteral("All projects"), std::nullopt, false},
                                          {QStringLiteral("Untagged"), untaggedKey, false}};
    // Only the first project asks for a divider, which sets the projects off from the two fixed
    // rows.
    for (qsizetype i = 0; i < tags.size(); ++i)
        options.append({bidiIsolated(tags[i].name), tags[i].id, i == 0});
    return options;
}

ProjectFilterField::ProjectFilterField(ReportPeriod& period, AppStore& store, QObject* parent)
    : QObject(parent), m_period(period), m_store(store)
{
    connect(&period, &ReportPeriod::selectedProjectIdChanged, this, &ProjectFilterField::choicesChanged);
    connect(&store.records(), &StoreRecords::tagsChanged, this, &ProjectFilterField::choicesChanged);
}

QString ProjectFilterField::label() const
{
    return filterLabel(m_period.selectedProjectId(), m_store.tagsById());
}

QVariantList ProjectFilterField::options() const
{
    QVariantList options;
    // "All projects" has no value and is given out as an empty string, which selectText turns back
    // into none. The selected flag is compared before that conversion.
    for (const ProjectFilterOption& o : projectFilterOptions(m_store.tags()))
        options.append(
            QVariantMap{{QStringLiteral("title"), o.title},
                        {QStringLiteral("value"), o.value.value_or(QString())},
                        {QStringLiteral("dividerBefore"), o.dividerBefore},
                        {QStringLiteral("selected"), isFilterOptionSelected(m_period.selectedProjectId(), o.value)}});
    return options;
}

void ProjectFilterField::toggle()
{
    setOpen(!m_open);
}

void ProjectFilterField::dismiss()
{
    setOpen(false);
}

void ProjectFilterField::select(const std::optional<QString>& value)
{
    m_period.setSelectedProjectId(value);
    setOpen(false);
}

void ProjectFilterField::setOpen(bool open)
{
    // Dismissing a menu already closed emits nothing.
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT isOpenChanged();
}
