#include "platform/InstanceLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <csignal>

namespace {

// Runs the helper as a second copy that only tries the lock; its exit code.
int secondCopyTries(const QString& folder)
{
    QProcess copy;
    copy.start(QStringLiteral(INSTANCE_LOCK_HELPER), {QStringLiteral("try"), folder});
    if (!copy.waitForFinished(20'000) || copy.exitStatus() != QProcess::NormalExit)
        return -1;
    return copy.exitCode();
}

TEST(InstanceLock, ASecondCopyCannotTakeTheLockUntilTheFirstHasDied)
{
    constexpr int refused = 3;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString lockFile = dir.filePath(QString::fromLatin1(InstanceLock::fileName));

    QProcess first;
    first.start(QStringLiteral(INSTANCE_LOCK_HELPER), {QStringLiteral("hold"), dir.path()});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(first.waitForReadyRead(20'000));
    ASSERT_EQ(first.readLine().trimmed(), QByteArray("locked"));

    EXPECT_EQ(secondCopyTries(dir.path()), refused);
    InstanceLock here(dir.path());
    EXPECT_FALSE(here.tryLock());
    EXPECT_TRUE(here.errorText().contains(QString::number(first.processId()))) << qPrintable(here.errorText());

    // A copy that has run for hours holds its lock no less.
    {
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3 * 3600), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(secondCopyTries(dir.path()), refused);
    EXPECT_FALSE(here.tryLock());

    // Killed, the first copy leaves its lock file behind; the next copy takes it over.
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    ASSERT_TRUE(QFile::exists(lockFile));
    EXPECT_EQ(secondCopyTries(dir.path()), 0);
    EXPECT_TRUE(here.tryLock());
    EXPECT_EQ(secondCopyTries(dir.path()), refused);
}

// A copy that died leaves nothing that counts as running, also when nothing can
// be written (a full disk): the next copy takes the lock and starts.
TEST(InstanceLock, ACopyThatDiedIsNotRunningEvenWhenNothingCanBeWritten)
{
    QTemporaryDir dir;
    QProcess first;
    first.start(QStringLiteral(INSTANCE_LOCK_HELPER), {QStringLiteral("hold"), dir.path()});
    ASSERT_TRUE(first.waitForReadyRead(20'000));
    first.kill();
    ASSERT_TRUE(first.waitForFinished());
    ASSERT_TRUE(QFile::exists(dir.filePath(QString::fromLatin1(InstanceLock::fileName))));

    QProcess next;
    next.setChildProcessModifier([] {
        // Every write fails, as on a full disk.
        const rlimit none{0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
        std::signal(SIGXFSZ, SIG_IGN);
    });
    next.start(QStringLiteral(INSTANCE_LOCK_HELPER), {QStringLiteral("try"), dir.path()});
    ASSERT_TRUE(next.waitForFinished(20'000));
    const QByteArray said = next.readAllStandardError();
    EXPECT_FALSE(said.contains("already running")) << said.constData();
    EXPECT_EQ(next.exitCode(), 0) << said.constData();
}

// A lock file that cannot be opened is a problem of the disk, and says what it is.
TEST(InstanceLock, ALockThatCannotBeOpenedSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromLatin1(InstanceLock::fileName)));
    InstanceLock lock(dir.path());
    EXPECT_FALSE(lock.tryLock());
    EXPECT_FALSE(lock.errorText().contains(QStringLiteral("already running")));
    EXPECT_TRUE(lock.errorText().contains(QStringLiteral("Is a directory"))) << lock.errorText().toStdString();
}

TEST(InstanceLock, TheLockFileIsPrivateUnderAnOpenUmask)
{
    QTemporaryDir dir;
    const mode_t old = ::umask(0);
    InstanceLock lock(dir.path());
    const bool locked = lock.tryLock();
    ::umask(old);
    ASSERT_TRUE(locked);
    struct stat st
    {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(InstanceLock::fileName))).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Two launches at the same instant: one runs, the other brings it forward and
// leaves; never the "already running" refusal.
TEST(InstanceLock, TwoLaunchesAtOnceBringTheFirstForward)
{
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        QTemporaryDir data;
        QProcess a, b;
        for (QProcess* p : {&a, &b}) {
            p->setProcessEnvironment(env);
            p->start(QStringLiteral(INSTANCE_LOCK_HELPER), {QStringLiteral("launch"), data.path()});
        }
        ASSERT_TRUE(a.waitForStarted() && b.waitForStarted());
        // The one that leaves does so by itself; the other runs until it is killed.
        QProcess* leaving = nullptr;
        while (!leaving) {
            for (QProcess* p : {&a, &b})
                if (!leaving && p->waitForFinished(50))
                    leaving = p;
            ASSERT_FALSE(a.state() == QProcess::NotRunning && b.state() == QProcess::NotRunning);
        }
        QProcess& running = leaving == &a ? b : a;
        EXPECT_EQ(leaving->exitCode(), 0) << leaving->readAllStandardError().constData();
        EXPECT_EQ(leaving->readAllStandardOutput().trimmed(), QByteArray("shown"));
        QByteArray out = running.readAllStandardOutput();
        while (leaving->exitCode() == 0 && !out.contains("show requested") && running.waitForReadyRead(20'000))
            out += running.readAllStandardOutput();
        EXPECT_TRUE(out.startsWith("running\n")) << out.constData();
        EXPECT_TRUE(out.contains("show requested")) << out.constData();
        running.kill();
        running.waitForFinished();
    }
}

} // namespace
