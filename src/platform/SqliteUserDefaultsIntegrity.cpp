// Finding a damaged file: cheaply at open, in full in the background, and in full
// at the next open once the background check has found damage.
#include "platform/SqliteIntegrityCheck.h"
#include "platform/SqliteUserDefaults.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

QString SqliteUserDefaults::checkFailedMarker(const QString& filePath)
{
    return filePath + QStringLiteral(".check-failed");
}

// A damaged file is found now, not by a write that fails later while the window
// shows the change as made. Reading every page would cost the start a read of the
// whole history, so only what the open needs is checked: the schema (read by the
// statements already prepared) and the small tables; the records are left to the
// full check, unless an earlier one found damage.
SqliteUserDefaults::OpenResult SqliteUserDefaults::checkIntegrity()
{
    const QString marker = checkFailedMarker(m_path);
    const bool whole = QFile::exists(marker);
    IntegrityReport report;
    if (whole) {
        report = runIntegrityCheck(m_db, "PRAGMA quick_check(1)");
    } else {
        report = runIntegrityCheck(m_db, "PRAGMA quick_check(defaults)");
        if (report.result == IntegrityReport::Healthy)
            report = runIntegrityCheck(m_db, "PRAGMA quick_check(chunks)");
    }
    switch (report.result) {
    case IntegrityReport::Healthy:
        if (whole) {
            qCWarning(lcDefaults) << "the damage an earlier check reported in" << m_path << "was not found again";
            QFile::remove(marker);
        }
        return OpenResult::Open;
    case IntegrityReport::Damaged:
        qCWarning(lcDefaults).noquote() << "integrity check of" << m_path << "failed:" << report.problem;
        return OpenResult::Damaged;
    case IntegrityReport::Unknown:
        break;
    }
    qCWarning(lcDefaults).noquote() << "integrity check of" << m_path << "could not run:" << report.problem;
    return OpenResult::Failed;
}

// The damaged file and its journal move to "<file>.damaged-<time>[-wal|-shm]";
// nothing is deleted.
bool SqliteUserDefaults::moveDamagedAside()
{
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(target); ++n)
        target = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(m_path, target)) {
        qCWarning(lcDefaults) << "could not move the damaged store" << m_path << "aside";
        return false;
    }
    for (const char* suffix : {"-wal", "-shm"})
        if (QFile::exists(m_path + QLatin1String(suffix)))
            QFile::rename(m_path + QLatin1String(suffix), target + QLatin1String(suffix));
    QFile::remove(checkFailedMarker(m_path)); // it spoke of the file just moved
    m_damagedCopy = target;
    qCWarning(lcDefaults) << "the store" << m_path << "was damaged; kept it as" << target << "and began a fresh one";
    return true;
}

void SqliteUserDefaults::startFullCheck()
{
    if (m_fullCheck || !m_db)
        return;
    m_fullCheck = new SqliteFullCheck(m_path, this);
    connect(m_fullCheck, &SqliteFullCheck::finished, this, &SqliteUserDefaults::fullCheckDone);
    m_fullCheck->start();
}

// The file stays in use until the next start: setting it aside now would take the
// history from under the running app.
void SqliteUserDefaults::fullCheckDone(const IntegrityReport& report)
{
    const bool damaged = report.result == IntegrityReport::Damaged;
    if (damaged) {
        qCWarning(lcDefaults).noquote() << "the store" << m_path << "is damaged:" << report.problem
                                        << "- it is set aside at the next start";
        QFile marker(checkFailedMarker(m_path));
        if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate) || marker.write(report.problem.toUtf8() + '\n') < 0)
            qCWarning(lcDefaults) << "could not write" << marker.fileName() << ":" << marker.errorString();
    } else if (report.result == IntegrityReport::Unknown) {
        qCWarning(lcDefaults).noquote() << "the full check of" << m_path << "did not run:" << report.problem;
    }
    Q_EMIT fullCheckFinished(damaged);
}
