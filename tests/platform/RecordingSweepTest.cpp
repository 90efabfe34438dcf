// The sweep of leftover recordings at start never leaves the recordings folder:
// not through a link planted in its place, not in a folder of another user's; and
// a folder others could enter is made private before anything else.
#include "platform/CaptureWriter.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

// An old leftover recording at `path` (written an hour ago).
void leaveRecording(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("audio");
    f.close();
    // Backdated after the close, because writing would set the modification time to now again.
    const timeval old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), old), 0);
}

mode_t modeOf(const QString& path)
{
    // lstat reports on a link itself, not on its target. A failed call gives 0, which can't pass
    // for the 0700 expected below.
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The sweep takes this name for a leftover: the last test expects such a file to be removed, so
// where it survives, the name is not the reason.
const QString leftover = QStringLiteral("pendro-voice-0A1B2C3D-0000-0000-0000-000000000000.m4a");

TEST(RecordingSweep, APlantedLinkIsNotFollowed)
{
    QTemporaryDir data, elsewhere;
    const QString outside = elsewhere.filePath(leftover);
    leaveRecording(outside);
    const QString folder = data.filePath(QStringLiteral("recordings"));
    // The link takes the place of the folder itself, and the file behind it has both the name and
    // the age of a leftover.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    LogCapture log;
    CaptureWriter::removeStaleRecordings(folder);
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(log.contains(QStringLiteral("not sweeping"))) << log.lines().join(u'\n').toStdString();
}

TEST(RecordingSweep, ARecordingThatIsALinkIsNotFollowed)
{
    QTemporaryDir data, elsewhere;
    const QString outside = elsewhere.filePath(QStringLiteral("precious.m4a"));
    leaveRecording(outside);
    const QString folder = data.filePath(QStringLiteral("recordings"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Only the link bears a leftover's name. The test checks its target and leaves open what
    // becomes of the link.
    ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath(leftover)));
    CaptureWriter::removeStaleRecordings(folder);
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(RecordingSweep, AFolderOfAnotherUsersIsLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a folder of another user's needs root";
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("recordings"));
    ASSERT_TRUE(QDir().mkdir(folder));
    leaveRecording(QDir(folder).filePath(leftover));
    // Root could delete the file whatever the folder's mode, so its survival depends on the
    // ownership check, not on a refused permission.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 4242, 4242), 0);
    LogCapture log;
    CaptureWriter::removeStaleRecordings(folder);
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath(leftover)));
    EXPECT_TRUE(log.contains(QStringLiteral("belongs to another user")));
}

TEST(RecordingSweep, AnOpenFolderIsMadePrivateAndSwept)
{
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("recordings"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Set explicitly, because the umask would trim the mode that mkdir gives.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    leaveRecording(QDir(folder).filePath(leftover));
    CaptureWriter::removeStaleRecordings(folder);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(leftover)));
}

} // namespace
