#pragma once

#include "platform/SqliteDefaultsConnection.h"

#include <QObject>
#include <QString>

class SqliteFullCheck;
class UserDefaults;
struct IntegrityReport;

// Opens the defaults file only whole, and keeps it so: a file found damaged (at
// open, by the full check, or by a read or write that SQLite reports as damage) is
// salvaged at once: a new file is made of every row that can still be read and
// takes its place, and the damaged file is kept beside it under another name, byte
// for byte. Until a salvage has finished, "<file>.check-failed" stays beside the
// file, so the next open checks it whole and salvages it then.
class SqliteRepair final : public QObject
{
    Q_OBJECT
public:
    // `defaults` is the store over `connection`: a salvaged file's report is read and
    // removed through it.
    SqliteRepair(SqliteDefaultsConnection& connection, UserDefaults& defaults, QObject* parent = nullptr);
    ~SqliteRepair() override;

    // Opens the connection (`openError` says why not): makes a new file, or puts a
    // salvaged copy left midway in place, or salvages a file found damaged.
    void open();
    // Checks every page of the file on a thread of its own (once per object);
    // fullCheckFinished comes back on this object's thread. A healthy file then
    // takes in its log, which is emptied.
    void startFullCheck();
    // Before the connection closes.
    void stopFullCheck();
    static QString checkFailedMarker(const QString& filePath);

    // SQLite reported damage while `what` was done: salvaged now, or once the
    // transaction has ended.
    void noteDamage(int code, const char* what);
    // After a read that failed: true when the failure was damage and the file
    // has been salvaged, so the read can be made again.
    bool salvagedAfterReadError(int code) const;
    // Damage met inside the group: the file is salvaged before anyone tries again.
    void transactionEnded();

    QString damagedFileKeptAt() const { return m_damagedCopy; }
    QString damageNotice() const { return m_damageNotice; }
    QString openError() const { return m_openError; }

Q_SIGNALS:
    void fullCheckFinished(bool damaged);
    void damageFound();

private:
    // The key under which a salvaged file carries its report until it is opened.
    static constexpr char salvageReportKey[] = "pendro:salvaged";
    using OpenResult = SqliteDefaultsConnection::OpenResult;
    OpenResult openChecked(bool check = true);
    OpenResult checkIntegrity();
    void fullCheckDone(const IntegrityReport& report);
    bool createFresh();
    bool looksEmpty() const;
    OpenResult salvage();
    bool salvageNow();
    QString keepDamagedFiles();
    bool finishSalvage();
    void readSalvageReport();
    void markDamaged(const QString& why);

    SqliteDefaultsConnection& m_connection;
    UserDefaults& m_defaults;
    QString m_path;
    QString m_damagedCopy;
    QString m_damageNotice;
    QString m_openError;
    SqliteFullCheck* m_fullCheck = nullptr;
    bool m_salvageDue = false; // damage seen inside a group: salvaged once it ends
    bool m_salvaging = false;
    bool m_salvageFailed = false; // not tried again in this run
    int m_salvages = 0;           // while running
    bool m_ready = false;         // open and checked: damage seen from now on is salvaged
};
