#pragma once

#include "store/Records.h"

#include <QObject>
#include <QVariantList>

#include <optional>

class AppStore;
class ReportPeriod;

// One row of the project filter's menu.
struct ProjectFilterOption
{
    QString title;
    std::optional<QString> value; // none: all projects
    bool dividerBefore = false;
    friend bool operator==(const ProjectFilterOption&, const ProjectFilterOption&) = default;
};

// "All projects", "Untagged", then the projects in the store's order.
QList<ProjectFilterOption> projectFilterOptions(const QList<TagModel>& tags);

// A row is selected when its value equals the selection; none equals only none.
inline bool isFilterOptionSelected(const std::optional<QString>& selection, const std::optional<QString>& value)
{
    return selection == value;
}

// The drop-down that narrows the report to one project: the choice it shows, its
// rows, open or closed, and a choice that writes the page's filter and closes it.
class ProjectFilterField : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY isOpenChanged)
    Q_PROPERTY(QString label READ label NOTIFY choicesChanged)
    Q_PROPERTY(QVariantList options READ options NOTIFY choicesChanged)

public:
    ProjectFilterField(ReportPeriod& period, AppStore& store, QObject* parent = nullptr);

    bool isOpen() const { return m_open; }
    QString label() const;
    // The menu's rows: title, value (empty: all projects), dividerBefore, selected.
    QVariantList options() const;

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void dismiss();
    void select(const std::optional<QString>& value);
    Q_INVOKABLE void selectText(const QString& value) { select(value.isEmpty() ? std::nullopt : std::optional(value)); }

Q_SIGNALS:
    void isOpenChanged();
    void choicesChanged(); // the selection or the projects

private:
    void setOpen(bool open);

    ReportPeriod& m_period;
    AppStore& m_store;
    bool m_open = false;
};
