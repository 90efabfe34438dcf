/*
 * Passes each call of the store on to the member that does the work, and joins those members
 * around one connection. Values and rows are handed the connection, the spread groups and the
 * repair object, so their writes can be kept by an open spread group. The connection calls back to
 * prepare statements, report damage and tell of ended transactions, and signals from the
 * connection and the repair object leave as this object's own. Calls that go straight to the
 * connection to compact, flush or close must first catch up with a spread group.
 */
#include "platform/SqliteUserDefaults.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDefaults, "pendro.defaults")

SqliteUserDefaults::SqliteUserDefaults(const QString& filePath, QObject* parent)
    : UserDefaults(parent),
      m_connection(filePath, {.prepareStatements = [this] { return m_values.prepare() && m_rows.prepare(); },
                              .damageMet = [this](int code, const char* what) { m_repair.noteDamage(code, what); },
                              .transactionEnded = [this] { m_repair.transactionEnded(); }}),
      m_groups(m_connection), m_repair(m_connection, *this), m_values(m_connection, m_groups, m_repair),
      m_rows(m_connection, m_groups, m_repair)
{
    // The connections are made before the open below, so that nothing signalled while the file
    // opens is lost.
    connect(&m_connection, &SqliteDefaultsConnection::changed, this, &UserDefaults::changed);
    connect(&m_connection, &SqliteDefaultsConnection::groupEnded, this, &UserDefaults::groupEnded);
    connect(&m_connection, &SqliteDefaultsConnection::flushEnded, this, &UserDefaults::flushEnded);
    connect(&m_repair, &SqliteRepair::fullCheckFinished, this, &SqliteUserDefaults::fullCheckFinished);
    connect(&m_repair, &SqliteRepair::damageFound, this, &SqliteUserDefaults::damageFound);
    // Last, because the callbacks given to m_connection reach m_values, m_rows and m_repair, which
    // are constructed after it.
    m_repair.open();
}

SqliteUserDefaults::~SqliteUserDefaults()
{
    m_repair.stopFullCheck(); // before this connection closes
    // A group in its Writing state is committed here; one still Open only has its kept writes
    // made, and the loop below ends it.
    m_groups.catchUp();
    // An open spread group at depth 1 takes two passes: the first endGroup only turns Open into
    // Writing and leaves the depth at 1, the second reaches the connection's endGroup.
    while (m_connection.groupDepth() > 0)
        endGroup();
    m_connection.close();
}

std::optional<UserDefaults::Value> SqliteUserDefaults::value(const QString& key) const
{
    return m_values.value(key);
}

bool SqliteUserDefaults::setValue(const QString& key, const Value& value)
{
    return m_values.setValue(key, value);
}

bool SqliteUserDefaults::remove(const QString& key)
{
    return m_values.remove(key);
}

void SqliteUserDefaults::beginGroup()
{
    m_groups.beginGroup();
}

bool SqliteUserDefaults::endGroup()
{
    // For the outermost end of a spread group, true says only that the connection is open: the
    // writes and the commit are still to come.
    return m_groups.endGroup();
}

void SqliteUserDefaults::beginSpreadGroup()
{
    // Spreads only when no group is open yet. Inside an ordinary group it just adds a level, and
    // writes are made at once. Either way it needs its own endGroup.
    m_groups.beginSpreadGroup();
}

bool SqliteUserDefaults::readRows(const QString& collection, const RowVisitor& visit) const
{
    return m_rows.readRows(collection, visit);
}

bool SqliteUserDefaults::readRecentRows(const QString& collection, qint64 since, const RowVisitor& visit) const
{
    return m_rows.readRecentRows(collection, since, visit);
}

bool SqliteUserDefaults::readRowStamps(const QString& collection, qint64 from, qint64 to,
                                       const StampVisitor& visit) const
{
    return m_rows.readRowStamps(collection, from, to, visit);
}

qsizetype SqliteUserDefaults::rowCount(const QString& collection) const
{
    return m_rows.rowCount(collection);
}

UserDefaults::RowSpanReader SqliteUserDefaults::spanReader() const
{
    return m_rows.spanReader();
}

bool SqliteUserDefaults::readRowOwners(const QString& collection, const OwnerVisitor& visit) const
{
    return m_rows.readRowOwners(collection, visit);
}

bool SqliteUserDefaults::readOwnersAmong(const QString& collection, const QStringList& owners,
                                         const OwnerVisitor& visit) const
{
    return m_rows.readOwnersAmong(collection, owners, visit);
}

bool SqliteUserDefaults::readLatestOwnedRows(const QString& collection, qint64 before, const RowVisitor& visit) const
{
    return m_rows.readLatestOwnedRows(collection, before, visit);
}

bool SqliteUserDefaults::putRow(const QString& collection, const QString& id, QByteArrayView bytes, RowStamp stamp)
{
    return m_rows.putRow(collection, id, bytes, std::move(stamp));
}

bool SqliteUserDefaults::removeRow(const QString& collection, const QString& id)
{
    return m_rows.removeRow(collection, id);
}

bool SqliteUserDefaults::removeRows(const QString& collection)
{
    return m_rows.removeRows(collection);
}

bool SqliteUserDefaults::removeOwnedRows(const QString& collection, const QString& owner)
{
    return m_rows.removeOwnedRows(collection, owner);
}

std::optional<qsizetype> SqliteUserDefaults::moveOwnedRows(const QString& collection, const QString& owner,
                                                           const QString& to)
{
    return m_rows.moveOwnedRows(collection, owner, to);
}

void SqliteUserDefaults::compact()
{
    m_groups.catchUp();
    m_connection.compact();
}

bool SqliteUserDefaults::flushToDisk()
{
    m_groups.catchUp(); // a spread group still written is part of what came before
    return m_connection.flushToDisk();
}

quint64 SqliteUserDefaults::lastCommitMark() const
{
    // Does not catch up, so a spread group still being written is not covered by this mark.
    return m_connection.lastCommitMark();
}

bool SqliteUserDefaults::isFlushed(quint64 commitMark) const
{
    return m_connection.isFlushed(commitMark);
}
