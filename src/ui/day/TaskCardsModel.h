#pragma once

#include <QAbstractListModel>
#include <QPointer>

class AppStore;
class TimeTick;

// The viewed day's task cards, from AppStore::tasksToShow, with live durations
// that redraw on every beat of the shared clock; and the typed task input.
class TaskCardsModel : public QAbstractListModel
{
    Q_OBJECT
    // The store's plain error while changes could not be saved; empty otherwise.
    Q_PROPERTY(QString saveError READ saveError NOTIFY saveErrorChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, RunningRole, StatusRole, DurationRole };

    TaskCardsModel(AppStore* store, TimeTick* timeTick, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Starts a task with a typed title, as a spoken start would. False when the
    // title is empty after trimming or the task could not be saved (the field
    // keeps what was typed).
    Q_INVOKABLE bool startTask(const QString& title);
    Q_INVOKABLE void switchTo(const QString& taskId);

    QString saveError() const;

Q_SIGNALS:
    void saveErrorChanged();

private:
    void reload();
    void redrawDurations();

    QPointer<AppStore> m_store;
    int m_rows = 0;
};
