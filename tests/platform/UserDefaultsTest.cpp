#include "platform/SqliteUserDefaults.h"

#include "support/LogCapture.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

class UserDefaultsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("defaults.sqlite")); }
};

TEST_F(UserDefaultsTest, KindsStayApartAndSurviveReopening)
{
    {
        SqliteUserDefaults d(path());
        ASSERT_TRUE(d.isOpen());
        EXPECT_TRUE(d.setData(QStringLiteral("blob"), QByteArray("\x00\x01\xff", 3)));
        EXPECT_TRUE(d.setString(QStringLiteral("text"), QStringLiteral("héllo")));
        EXPECT_TRUE(d.setBool(QStringLiteral("flag"), true));
        EXPECT_TRUE(d.setInteger(QStringLiteral("n"), -42));
        EXPECT_TRUE(d.setDouble(QStringLiteral("x"), 0.25));
    }
    SqliteUserDefaults d(path());
    EXPECT_EQ(d.data(QStringLiteral("blob")), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(d.string(QStringLiteral("text")), QStringLiteral("héllo"));
    EXPECT_EQ(d.boolean(QStringLiteral("flag")), true);
    EXPECT_EQ(d.integer(QStringLiteral("n")), -42);
    EXPECT_EQ(d.number(QStringLiteral("x")), 0.25);

    // A string is not data and data is not a string.
    EXPECT_FALSE(d.data(QStringLiteral("text")).has_value());
    EXPECT_FALSE(d.string(QStringLiteral("blob")).has_value());
    EXPECT_FALSE(d.data(QStringLiteral("missing")).has_value());

    EXPECT_TRUE(d.remove(QStringLiteral("text")));
    EXPECT_FALSE(d.contains(QStringLiteral("text")));
}

TEST_F(UserDefaultsTest, FilesArePrivate)
{
    SqliteUserDefaults d(path());
    d.setString(QStringLiteral("k"), QStringLiteral("v"));
    for (const QString& f : {path(), path() + QStringLiteral("-wal")}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f.toStdString();
    }
}

TEST_F(UserDefaultsTest, GroupCommitsTogetherAndSignalsAfterCommit)
{
    SqliteUserDefaults d(path());
    QSignalSpy spy(&d, &UserDefaults::changed);
    {
        UserDefaults::Group group(d);
        d.setString(QStringLiteral("a"), QStringLiteral("1"));
        d.setString(QStringLiteral("b"), QStringLiteral("2"));
        d.setString(QStringLiteral("a"), QStringLiteral("3"));
        EXPECT_EQ(spy.count(), 0);
        SqliteUserDefaults other(path()); // a second reader sees nothing before the commit
        EXPECT_FALSE(other.contains(QStringLiteral("a")));
    }
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("b"));
    SqliteUserDefaults other(path());
    EXPECT_EQ(other.string(QStringLiteral("a")), QStringLiteral("3"));
}

TEST_F(UserDefaultsTest, FailedWriteIsLoggedAndReported)
{
    LogCapture log;
    SqliteUserDefaults broken(dir.filePath(QStringLiteral("missing/dir/defaults.sqlite")));
    EXPECT_FALSE(broken.isOpen());
    EXPECT_FALSE(broken.setString(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_FALSE(broken.remove(QStringLiteral("k")));
    EXPECT_TRUE(log.contains(QStringLiteral("user defaults write")));
    EXPECT_TRUE(log.contains(QStringLiteral("user defaults remove")));
}

} // namespace
