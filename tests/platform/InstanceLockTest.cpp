#include "platform/InstanceLock.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3 * 3600), QFileDevice::FileModificationTime));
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

} // namespace
