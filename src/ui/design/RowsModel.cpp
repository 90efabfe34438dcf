/*
 * Serves rows of maps to a view, with the position of a role in m_roles as the shared numbering:
 * roleNames() hands out Qt::UserRole plus that position, and data() takes it off again.
 */
#include "ui/design/RowsModel.h"

RowsModel::RowsModel(QList<QByteArray> roles, QObject* parent) : RowsModel(std::move(roles), QByteArray(), parent) {}

RowsModel::RowsModel(QList<QByteArray> roles, QByteArray key, QObject* parent)
    : SplicedListModel(parent), m_roles(std::move(roles)), m_key(QString::fromLatin1(key))
{
}

void RowsModel::setRows(QList<QVariantMap> rows)
{
    // Taken before the splice, because count() reads the size of m_rows.
    const int before = count();
    // without a key every row is the same row at its place: the view keeps its items
    spliceRows(m_rows, std::move(rows), [this](const QVariantMap& a, const QVariantMap& b) {
        return m_key.isEmpty() || a.value(m_key) == b.value(m_key);
    });
    if (count() != before)
        Q_EMIT countChanged();
}

QVariant RowsModel::data(const QModelIndex& index, int role) const
{
    // With two roles, Qt::UserRole + 1 gives column 1, while Qt::DisplayRole gives a negative
    // column and so an empty value.
    const int column = role - Qt::UserRole;
    if (!index.isValid() || index.row() >= count() || column < 0 || column >= m_roles.size())
        return {};
    return m_rows[index.row()].value(QString::fromLatin1(m_roles[column]));
}

QHash<int, QByteArray> RowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + i, m_roles[i]);
    return names;
}
