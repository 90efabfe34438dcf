#pragma once

#include "ProjectStats.h"
#include "ui/design/DeleteConfirmation.h"
#include "ui/design/RowsModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "ui/projects/ProjectPagesServices.h"

// The projects page: its rows, summary and untagged tasks, recomputed whenever
// the store publishes, and its actions, which go through the store's operations.
class ProjectsPageModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ProjectPagesServices* services READ services WRITE setServices NOTIFY servicesChanged REQUIRED)
    Q_PROPERTY(QString newName READ newName WRITE setNewName NOTIFY newNameChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY newNameChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool hasProjects READ hasProjects NOTIFY changed)
    // {id, name, colorIndex, initials, taskCount, week, lastEntry}, most time this week first.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    // The rows' longest week figure: the column is at least as wide, so no figure is cut.
    Q_PROPERTY(QString widestWeek READ widestWeek NOTIFY changed)
    // {id, title}: open tasks without a project.
    Q_PROPERTY(QVariantList untagged READ untagged NOTIFY changed)
    // The page's list, so that only the rows on screen are made however many open
    // tasks lack a project: {kind: ProjectRow, ...a row, last} for each row, then,
    // when there are projects, {kind: UntaggedLabelRow} and {kind: TaskRow, id,
    // title, first, last} for each untagged task. Its rows are spliced by their
    // `key`, so a change keeps the page's place and the focus of the rows that stay.
    Q_PROPERTY(RowsModel* list READ list CONSTANT)
    // The assign menus' rows (`MenuItems`): each project in store order, its id the value.
    Q_PROPERTY(QVariantList assignMenu READ assignMenu NOTIFY changed)
    Q_PROPERTY(QString windowTitle READ windowTitle CONSTANT)
    // Asked by the trash button before a project goes.
    Q_PROPERTY(DeleteConfirmation* deleteConfirmation READ deleteConfirmation CONSTANT)
public:
    // What a row of `list` is.
    enum RowKind { ProjectRow, UntaggedLabelRow, TaskRow };
    Q_ENUM(RowKind)

    explicit ProjectsPageModel(QObject* parent = nullptr);

    ProjectPagesServices* services() const { return m_services; }
    void setServices(ProjectPagesServices* services);

    QString newName() const { return m_newName; }
    void setNewName(const QString& name);
    bool canCreate() const;
    QString summary() const { return m_summary; }
    bool hasProjects() const { return m_hasProjects; }
    QVariantList rows() const { return m_rows; }
    QString widestWeek() const { return m_widestWeek; }
    QVariantList untagged() const { return m_untagged; }
    RowsModel* list() const { return m_list; }
    QVariantList assignMenu() const { return m_assignMenu; }
    QString windowTitle() const;
    DeleteConfirmation* deleteConfirmation() const { return m_deleteConfirmation; }

    // Return in the field, or "Create": a trimmed, non-empty name becomes a project.
    Q_INVOKABLE void createProject();
    // The trash button: the row as shown is what the confirmation deletes.
    Q_INVOKABLE void requestDelete(const QString& projectId);
    Q_INVOKABLE void assignProject(const QString& taskId, const QString& projectId);
    // Each time the page is shown: the store loads the last 30 days.
    Q_INVOKABLE void loadRecentRange();
    // Recomputes now (the store's changes do it once per turn of the event loop).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void servicesChanged();
    void newNameChanged();
    void changed();
    // The row whose control had the focus went, by an action of this page: the
    // focus goes to the control of the row now at its place (-1: none is left).
    void focusRowRequested(int row);

private:
    void scheduleRefresh();
    // The page acts on the row of `key`: when the next refresh drops it, its place
    // is handed on by `focusRowRequested`.
    void actingOn(const QString& key);
    void handOnFocus();

    QPointer<ProjectPagesServices> m_services;
    QString m_newName;
    QString m_summary;
    bool m_hasProjects = false;
    QVariantList m_rows;
    QString m_widestWeek;
    QVariantList m_untagged;
    RowsModel* m_list;
    QString m_actedKey;
    int m_actedRow = -1;
    QVariantList m_assignMenu;
    QList<ProjectStats::Row> m_shownRows;
    DeleteConfirmation* m_deleteConfirmation;
    bool m_refreshPosted = false;
};
