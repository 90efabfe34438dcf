// Finding a damaged file (cheaply at open, in full in the background, and in full
// at the next open once damage was seen) and salvaging it: a new file of every
// row that can still be read takes its place, and the damaged one is kept.
#include "platform/SqliteRepair.h"

#include "platform/AtomicFile.h"
#include "platform/JsonFields.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteIntegrityCheck.h"
#include "platform/SqliteSalvage.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcDefaults)

namespace {

void syncFolderOf(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// For file systems without hard links: a copy, on disk before it counts.
bool copyWhole(const QString& from, const QString& to)
{
    if (!QFile::copy(from, to))
        return false;
    const int fd = ::open(QFile::encodeName(to).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

QString salvagedCopy(const QString& path)
{
    return path + QStringLiteral(".salvaged");
}

QString number(qint64 n)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(n);
}

// What a salvage leaves the next start, in the repaired file until it is first
// opened: where the damaged file was kept, and how much could be read of it.
struct SalvageReport
{
    QString kept;
    qint64 records = 0;
    qint64 recordsTotal = 0;
    bool recordsKnown = false;
    qint64 settings = 0;
    qint64 settingsTotal = 0;
    bool settingsKnown = false;

    template <typename Self, typename Visit> static void fields(Self& r, Visit&& visit)
    {
        visit("kept", r.kept);
        visit("records", r.records);
        visit("recordsTotal", r.recordsTotal);
        visit("recordsKnown", r.recordsKnown);
        visit("settings", r.settings);
        visit("settingsTotal", r.settingsTotal);
        visit("settingsKnown", r.settingsKnown);
    }
};

// What the user is told about a salvage, from the report the salvaged file carries.
QString noticeFor(const SalvageReport& report)
{
    const QString kept = QDir::toNativeSeparators(report.kept);
    const qint64 records = report.records;
    const qint64 recordsTotal = report.recordsTotal;
    const qint64 settings = report.settings;
    if (records == 0 && settings == 0)
        return QStringLiteral("Pendro's data file was damaged and nothing in it could be read. It was kept as %1 and "
                              "Pendro started with a fresh one.")
            .arg(kept);
    QString text;
    if (!report.recordsKnown)
        text = QStringLiteral("Pendro's data file was damaged. %1 records were recovered, but how many could not be "
                              "read is not known; the damaged file was kept as %2.")
                   .arg(number(records), kept);
    else if (recordsTotal == 1)
        text = QStringLiteral("Pendro's data file was damaged. %1 of 1 record was recovered; the damaged file was kept "
                              "as %2.")
                   .arg(number(records), kept);
    else
        text = QStringLiteral("Pendro's data file was damaged. %1 of %2 records were recovered; the damaged file was "
                              "kept as %3.")
                   .arg(number(records), number(recordsTotal), kept);
    if (settings < report.settingsTotal || !report.settingsKnown)
        text += QStringLiteral(" Some settings may not have been recovered and are back to how Pendro starts.");
    return text;
}

// Settings on a damaged page are lost with it, but whether onboarding was done is
// known still: records are written only once it was. A file that kept records and
// lost settings keeps the flag, or the onboarding screens would come back over the
// user's work.
void keepOnboardingDone(SqliteSalvage::Rows& rows)
{
    const bool settingsLost = rows.valueCount.read < rows.valueCount.total || !rows.valueCount.totalKnown;
    const QByteArray key = SettingsKeys::onboardingCompleted.toUtf8();
    const bool kept = std::any_of(rows.values.cbegin(), rows.values.cend(),
                                  [&](const SqliteSalvage::Value& v) { return v.key == key; });
    if (settingsLost && !kept && !rows.records.isEmpty())
        rows.values.append({key, "bool", "1"});
}

} // namespace

SqliteRepair::SqliteRepair(SqliteDefaultsConnection& connection, UserDefaults& defaults, QObject* parent)
    : QObject(parent), m_connection(connection), m_defaults(defaults), m_path(connection.path())
{
}

SqliteRepair::~SqliteRepair() = default;

void SqliteRepair::open()
{
    // A salvaged copy left by a run that stopped before it took the damaged file's place.
    if (!finishSalvage()) {
        m_openError = QStringLiteral("Pendro cannot put the repaired copy of its data file %1 in place.")
                          .arg(QDir::toNativeSeparators(m_path));
        return;
    }
    // A new file is made whole under another name and then put in place, so an
    // empty file at this path is never one of ours: it is damage, not a new start.
    const bool fresh = !QFile::exists(m_path) && QFileInfo(m_path + QStringLiteral("-wal")).size() == 0;
    if (fresh && !createFresh()) {
        m_openError = QStringLiteral("Pendro cannot create its data file %1.").arg(QDir::toNativeSeparators(m_path));
        m_connection.logError("create", m_path);
        return;
    }
    // A log without its file, or an empty file, is what is left of a damaged one.
    const bool remains = !fresh && (!QFile::exists(m_path) || looksEmpty());
    OpenResult result = remains ? OpenResult::Damaged : openChecked();
    if (result == OpenResult::Damaged)
        result = salvage();
    if (result != OpenResult::Open) {
        m_connection.close();
        if (m_openError.isEmpty())
            m_openError = QStringLiteral("Pendro cannot open its data file %1.").arg(QDir::toNativeSeparators(m_path));
        return;
    }
    m_ready = true;
    readSalvageReport();
}

SqliteRepair::OpenResult SqliteRepair::openChecked(bool check)
{
    const OpenResult result = m_connection.open(m_openError);
    return result == OpenResult::Open && check ? checkIntegrity() : result;
}

QString SqliteRepair::checkFailedMarker(const QString& filePath)
{
    return filePath + QStringLiteral(".check-failed");
}

// A damaged file is found now, not by a write that fails later while the window
// shows the change as made. Reading every page would cost the start a read of the
// whole history, so only what the open needs is checked: the schema (read by the
// statements already prepared) and the small tables; the records are left to the
// full check, unless an earlier one found damage.
SqliteRepair::OpenResult SqliteRepair::checkIntegrity()
{
    const QString marker = checkFailedMarker(m_path);
    const bool whole = QFile::exists(marker);
    IntegrityReport report;
    if (whole) {
        report = runIntegrityCheck(m_connection.db(), "PRAGMA quick_check(1)");
    } else {
        report = runIntegrityCheck(m_connection.db(), "PRAGMA quick_check(defaults)");
        if (report.result == IntegrityReport::Healthy)
            report = runIntegrityCheck(m_connection.db(), "PRAGMA quick_check(chunks)");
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
    case IntegrityReport::Unknown: break;
    }
    qCWarning(lcDefaults).noquote() << "integrity check of" << m_path << "could not run:" << report.problem;
    m_openError = QStringLiteral("Pendro cannot read its data file %1: %2.")
                      .arg(QDir::toNativeSeparators(m_path), report.problem);
    return OpenResult::Failed;
}

// A file of ours is never empty: a new one is made whole under another name and
// renamed into place. An empty file with no log beside it is what is left of a
// damaged one.
bool SqliteRepair::looksEmpty() const
{
    const QFileInfo file(m_path);
    return file.exists() && file.size() == 0 && QFileInfo(m_path + QStringLiteral("-wal")).size() <= 32;
}

bool SqliteRepair::createFresh()
{
    const QString scratch = m_path + QStringLiteral(".new");
    if (!SqliteSalvage::write({}, scratch, SqliteDefaultsConnection::tables() + SqliteDefaultsConnection::indexes(),
                              {}))
        return false;
    if (::rename(QFile::encodeName(scratch).constData(), QFile::encodeName(m_path).constData()) != 0) {
        QFile::remove(scratch);
        return false;
    }
    syncFolderOf(m_path);
    return true;
}

void SqliteRepair::markDamaged(const QString& why)
{
    if (!AtomicFile::write(checkFailedMarker(m_path), why.toUtf8() + '\n'))
        qCWarning(lcDefaults) << "could not mark" << m_path << "as damaged";
}

// The damaged file and its log keep their bytes under
// "<file>.damaged-<time>[-wal]": as more names of the same files (nothing is
// copied, nothing moved), so the original names stay valid until the salvaged
// copy takes their place. A salvage that was stopped midway already gave them
// names: those are used again. Empty when they could not be kept.
QString SqliteRepair::keepDamagedFiles()
{
    const QString log = m_path + QStringLiteral("-wal");
    const auto same = [](const QString& a, const QString& b) {
        struct stat sa
        {
        }, sb{};
        const bool hasA = ::stat(QFile::encodeName(a).constData(), &sa) == 0;
        const bool hasB = ::stat(QFile::encodeName(b).constData(), &sb) == 0;
        return hasA == hasB && (!hasA || (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino));
    };
    const QFileInfo info(m_path);
    const QStringList earlier =
        info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files, QDir::Name);
    for (const QString& name : earlier) {
        const QString candidate = info.dir().filePath(name);
        if (!name.endsWith(QLatin1String("-wal")) && !name.endsWith(QLatin1String("-shm")) && QFileInfo::exists(m_path)
            && same(candidate, m_path) && same(candidate + QStringLiteral("-wal"), log))
            return candidate;
    }

    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = m_path + QStringLiteral(".damaged-") + stamp;
    const auto taken = [&](const QString& t) {
        return QFileInfo::exists(t) || QFileInfo::exists(t + QStringLiteral("-wal"));
    };
    for (int n = 2; taken(target); ++n)
        target = m_path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    QStringList made;
    // The log first: a name for the file alone would pass for a whole kept set.
    for (const char* suffix : {"-wal", ""}) {
        const QString from = m_path + QLatin1String(suffix);
        const QString to = target + QLatin1String(suffix);
        if (!QFileInfo::exists(from))
            continue;
        if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0
            && !copyWhole(from, to)) {
            qCWarning(lcDefaults) << "could not keep" << from << "as" << to << ":" << std::strerror(errno);
            for (const QString& f : std::as_const(made))
                QFile::remove(f);
            return {};
        }
        made << to;
    }
    syncFolderOf(m_path);
    return target;
}

// Puts a salvaged copy in the damaged file's place. The log and index of the
// damaged file go first (they would be read as the new file's), then the copy is
// renamed over it; a stop at any point leaves the copy, and this runs again.
bool SqliteRepair::finishSalvage()
{
    const QString ready = salvagedCopy(m_path);
    if (!QFileInfo::exists(ready))
        return true;
    for (const char* suffix : {"-wal", "-shm"}) {
        QFile stale(m_path + QLatin1String(suffix));
        if (stale.exists() && !stale.remove()) {
            qCWarning(lcDefaults) << "could not remove" << stale.fileName() << ":" << stale.errorString();
            return false;
        }
    }
    QFile::remove(checkFailedMarker(m_path)); // it spoke of the damaged file
    if (::rename(QFile::encodeName(ready).constData(), QFile::encodeName(m_path).constData()) != 0) {
        qCWarning(lcDefaults) << "could not put" << ready << "in place:" << std::strerror(errno);
        return false;
    }
    syncFolderOf(m_path);
    return true;
}

// Closes the damaged file, keeps it, builds the salvaged copy beside it and puts
// that in its place, then opens it.
SqliteRepair::OpenResult SqliteRepair::salvage()
{
    m_salvaging = true;
    // Closing would otherwise copy the log into the damaged file: it is kept as it is.
    if (m_connection.isOpen())
        sqlite3_db_config(m_connection.db(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    m_connection.close();
    const QString kept = keepDamagedFiles();
    if (kept.isEmpty()) {
        m_salvaging = false;
        m_openError = QStringLiteral("Pendro's data file %1 is damaged, and Pendro could not keep a copy of it to "
                                     "repair it.")
                          .arg(QDir::toNativeSeparators(m_path));
        return OpenResult::Failed;
    }
    SqliteSalvage::Rows rows = SqliteSalvage::read(kept);
    qCWarning(lcDefaults).nospace() << "salvaging " << m_path << ": " << rows.recordCount.read << " of "
                                    << rows.recordCount.total << (rows.recordCount.totalKnown ? "" : "+")
                                    << " records and " << rows.valueCount.read << " of " << rows.valueCount.total
                                    << " values could be read; the damaged file is kept as " << kept;
    keepOnboardingDone(rows);
    const SalvageReport report{kept,
                               rows.recordCount.read,
                               rows.recordCount.total,
                               rows.recordCount.totalKnown,
                               rows.valueCount.read,
                               rows.valueCount.total,
                               rows.valueCount.totalKnown};
    const QString building = m_path + QStringLiteral(".salvaging");
    const QString ready = salvagedCopy(m_path);
    bool ok =
        SqliteSalvage::write(
            rows, building, SqliteDefaultsConnection::tables() + SqliteDefaultsConnection::indexes(),
            {salvageReportKey, "string", QJsonDocument(JsonFields::toObject(report)).toJson(QJsonDocument::Compact)})
        && ::rename(QFile::encodeName(building).constData(), QFile::encodeName(ready).constData()) == 0;
    if (ok) {
        syncFolderOf(m_path);
        ok = finishSalvage();
    }
    m_salvaging = false;
    if (!ok) {
        QFile::remove(building);
        if (!QFileInfo::exists(ready)) // else the next start puts it in place, and needs the kept files
            for (const char* suffix : {"", "-wal"})
                QFile::remove(kept + QLatin1String(suffix));
        m_openError = QStringLiteral("Pendro's data file %1 is damaged, and a repaired copy could not be written. "
                                     "Make room on the disk and start Pendro again.")
                          .arg(QDir::toNativeSeparators(m_path));
        return OpenResult::Failed;
    }
    m_damagedCopy = kept;
    m_openError.clear();
    return openChecked();
}

// The salvage's report, once: the file carries it until it is first opened, so
// that a start that stopped midway still tells the user.
void SqliteRepair::readSalvageReport()
{
    const std::optional<QString> text = m_defaults.string(QLatin1String(salvageReportKey));
    if (!text)
        return;
    SalvageReport report;
    JsonFields::readInto(report,
                         QJsonDocument::fromJson(text->toUtf8()).object()); // what cannot be read counts as none
    m_damagedCopy = report.kept;
    m_damageNotice = noticeFor(report);
    m_defaults.remove(QLatin1String(salvageReportKey));
}

void SqliteRepair::noteDamage(int code, const char* what)
{
    if (!isDamageCode(code) || !m_ready || m_salvaging)
        return;
    qCWarning(lcDefaults) << "the store" << m_path << "is damaged (" << what << "failed)";
    if (m_connection.groupDepth() > 0 || (m_connection.isOpen() && !sqlite3_get_autocommit(m_connection.db()))) {
        m_salvageDue = true; // once the transaction has ended
        return;
    }
    salvageNow();
}

bool SqliteRepair::salvagedAfterReadError(int code) const
{
    if (!isDamageCode(code) || !m_ready || m_salvaging)
        return false;
    // A read is const to its callers; salvaging replaces the connection under it.
    auto* self = const_cast<SqliteRepair*>(this);
    qCWarning(lcDefaults) << "the store" << m_path << "is damaged (a read failed)";
    if (m_connection.groupDepth() > 0 || !sqlite3_get_autocommit(m_connection.db())) {
        self->m_salvageDue = true;
        return false;
    }
    return self->salvageNow();
}

void SqliteRepair::transactionEnded()
{
    if (std::exchange(m_salvageDue, false))
        salvageNow();
}

// While the app runs: the damaged file is replaced now, so that nothing more is
// written into it. When that cannot be done, the app goes on with it (what is
// written there is salvaged with it at the next start, which the mark asks for).
bool SqliteRepair::salvageNow()
{
    // A salvaged file is new and whole: damage again so soon is not the file's,
    // and another salvage would not end it.
    if (m_salvaging || m_salvageFailed || m_salvages >= 2)
        return false;
    ++m_salvages;
    markDamaged(QStringLiteral("damage found while in use"));
    if (m_fullCheck) {
        // It read the damaged file: what it would say now is about that one.
        disconnect(m_fullCheck, nullptr, this, nullptr);
        m_fullCheck->deleteLater();
        m_fullCheck = nullptr;
    }
    m_ready = false;
    const OpenResult result = salvage();
    if (result == OpenResult::Open) {
        m_ready = true;
        readSalvageReport();
        Q_EMIT damageFound();
        return true;
    }
    m_connection.close();
    m_salvageFailed = true;
    if (!QFileInfo::exists(salvagedCopy(m_path)) && openChecked(false) == OpenResult::Open)
        m_ready = true;
    m_openError.clear();
    m_damageNotice = QStringLiteral("Pendro's data file is damaged and could not be repaired now. Pendro goes on "
                                    "with it and repairs it the next time it starts.");
    Q_EMIT damageFound();
    return false;
}

void SqliteRepair::startFullCheck()
{
    if (m_fullCheck || !m_connection.isOpen())
        return;
    m_fullCheck = new SqliteFullCheck(m_path, this);
    connect(m_fullCheck, &SqliteFullCheck::finished, this, &SqliteRepair::fullCheckDone);
    m_fullCheck->start();
}

void SqliteRepair::stopFullCheck()
{
    delete m_fullCheck;
    m_fullCheck = nullptr;
}

void SqliteRepair::fullCheckDone(const IntegrityReport& report)
{
    const bool damaged = report.result == IntegrityReport::Damaged;
    if (damaged) {
        qCWarning(lcDefaults).noquote() << "the store" << m_path << "is damaged:" << report.problem << "- salvaging it";
        markDamaged(report.problem);
        if (m_connection.groupDepth() > 0)
            m_salvageDue = true;
        else
            salvageNow();
    } else if (report.result == IntegrityReport::Unknown) {
        qCWarning(lcDefaults).noquote() << "the full check of" << m_path << "did not run:" << report.problem;
    } else {
        m_connection.truncateLog();
    }
    Q_EMIT fullCheckFinished(damaged);
}
