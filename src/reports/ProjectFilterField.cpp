#include "reports/ProjectFilterField.h"

#include "reports/ReportData.h"
#include "reports/ReportPeriod.h"
#include "store/TextLimits.h"

QList<ProjectFilterOption> projectFilterOptions(const QList<TagModel>& tags)
{
    QList<ProjectFilterOption> options = {{QStringLiteral("All projects"), std::nullopt, false},
                                          {QStringLiteral("Untagged"), untaggedKey, false}};
    for (qsizetype i = 0; i < tags.size(); ++i)
        options.append({bidiIsolated(tags[i].name), tags[i].id, i == 0});
    return options;
}

ProjectFilterField::ProjectFilterField(ReportPeriod& period, QObject* parent) : QObject(parent), m_period(period) {}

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
    if (open == m_open)
        return;
    m_open = open;
    Q_EMIT isOpenChanged();
}
