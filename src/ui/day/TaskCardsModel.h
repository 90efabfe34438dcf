#pragma once

#include <QAbstractListModel>
#include <QPointer>

class AppStore;

// The viewed day's task cards, from AppStore::tasksToShow.
class TaskCardsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, RunningRole, StatusRole };

    explicit TaskCardsModel(AppStore* store, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void reload();

    QPointer<AppStore> m_store;
    int m_rows = 0;
};
