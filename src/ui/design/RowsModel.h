#pragma once

#include "ui/design/SplicedListModel.h"

#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// Rows for a view, each a map of its role values. Rows set again change in place,
// and only the difference in number comes or goes at the end, so the view keeps
// the items it has and animates their new values. Given a `key` role, a row is
// the row of the same key instead: the rows kept at both ends stay where they
// are, and only those between are dropped and made.
class RowsModel : public SplicedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a page's model")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit RowsModel(QList<QByteArray> roles, QObject* parent = nullptr);
    RowsModel(QList<QByteArray> roles, QByteArray key, QObject* parent = nullptr);

    void setRows(QList<QVariantMap> rows);
    int count() const { return int(m_rows.size()); }
    Q_INVOKABLE QVariantMap get(int row) const { return m_rows.value(row); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<QByteArray> m_roles;
    QString m_key;
    QList<QVariantMap> m_rows;
};
