/*
 * Checks where Paths puts the app's data folder, which modes it gets and when it reports an error
 * instead. The fixture points the environment variables at folders inside one temporary root; a
 * test then changes variables or plants an obstacle, and compares appDataDir() and
 * appDataDirError() with the state of the disk. The tests count on Paths looking at the
 * environment and the disk afresh, since many change either between two calls in one process. Some
 * cases need root and others mean nothing as root, so which of them run depends on the effective
 * user id.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <functional>

// Paths, not UTF-16 units, in a failure.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Each test names the data folders through the environment, with both places a
// stand-in folder could go (the runtime folder and the temporary folder) empty
// and watched.
class PathsTest : public ::testing::Test
{
protected:
    // The old values are recorded before the first variable is changed. HOME names a folder that
    // does not exist yet, so the code under test has to create it.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(runtimeDir()));
        // Set explicitly, so that the runtime folder is 0700 whatever the umask of the test run.
        ASSERT_TRUE(QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ASSERT_TRUE(QDir().mkpath(tempDir()));
        // The flag tells a variable that was unset from one that was set but empty, which qgetenv
        // alone does not.
        for (const char* name : saved)
            m_env.append({qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
        qputenv("TMPDIR", QFile::encodeName(tempDir()));
        qputenv("HOME", QFile::encodeName(root.filePath(QStringLiteral("home"))));
        qunsetenv("XDG_DATA_HOME");
    }

    void TearDown() override
    {
        // Runs over m_env, not saved: if SetUp stopped before recording anything, the list is
        // empty and the environment is left alone.
        for (qsizetype i = 0; i < m_env.size(); ++i) {
            if (m_env[i].second)
                qputenv(saved[i], m_env[i].first);
            else
                qunsetenv(saved[i]);
        }
    }

    QString runtimeDir() const { return root.filePath(QStringLiteral("run")); }
    QString tempDir() const { return root.filePath(QStringLiteral("tmp")); }
    // Names of whatever lies in either watched folder. QDir::System brings in dangling links and
    // special files as well.
    QStringList standIns() const
    {
        return QDir(runtimeDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
               + QDir(tempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    // lstat looks at a link itself, not at its target. A missing path gives 0, which fails the
    // comparison with any expected mode used here.
    static mode_t modeOf(const QString& path)
    {
        struct stat st
        {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // The order matters: m_env[i] holds the old value of saved[i].
    static constexpr const char* saved[] = {"XDG_DATA_HOME", "HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
    QTemporaryDir root;

private:
    QList<std::pair<QByteArray, bool>> m_env;
};

TEST_F(PathsTest, EveryMissingFolderIsCreatedPrivateEvenUnderAnOpenUmask)
{
    // The root becomes 0755, so that a change to the mode of an existing folder would show up
    // below.
    ASSERT_TRUE(QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                       | QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup
                                                       | QFile::ExeGroup));
    // With an empty umask nothing trims the mode asked for at creation, so the 0700 below has to
    // come from Paths itself. The umask belongs to the whole process, so it is put back before the
    // first check.
    const mode_t oldMask = ::umask(0);
    const QString data = root.filePath(QStringLiteral("a/b/c"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QString dir = Paths::appDataDir();
    const QString error = Paths::appDataDirError();
    ::umask(oldMask);

    EXPECT_EQ(dir, data + QStringLiteral("/Pendro"));
    EXPECT_EQ(error, QString());
    // Every level is checked, because a parent left open would not show in the mode of the
    // innermost folder.
    for (const char* folder : {"a", "a/b", "a/b/c", "a/b/c/Pendro"})
        EXPECT_EQ(modeOf(root.filePath(QString::fromLatin1(folder))), 0700u) << folder;
    EXPECT_EQ(modeOf(root.path()), 0755u) << "a folder that existed keeps its mode";
}

TEST_F(PathsTest, WithoutXdgDataHomeTheFolderIsUnderHome)
{
    EXPECT_EQ(Paths::appDataDir(), root.filePath(QStringLiteral("home/.local/share/Pendro")));
    EXPECT_EQ(Paths::appDataDirError(), QString());
    // HOME was enough here, so neither the runtime folder nor the temporary folder may have been
    // touched.
    EXPECT_TRUE(standIns().isEmpty());
}

TEST_F(PathsTest, AnUnusableDataFolderIsAnErrorAndNothingGoesElsewhere)
{
    struct Case
    {
        const char* name;
        std::function<QString(const QString& root)> dataHome; // makes the folder, returns XDG_DATA_HOME
        // False where the obstacle is only a permission, which does not hold root back.
        bool rootIsRefusedToo;
    };
    // The true result requires all four bytes of "work" to be written.
    const auto fileAt = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("work") == 4;
    };
    // In the first case a file stands where a parent folder is needed, in the second the app's own
    // folder name is taken by a file, and in the third the parent exists but has mode 0500.
    const Case cases[] = {
        {"a file where the data folder would be",
         [&](const QString& r) {
             fileAt(r + QStringLiteral("/data"));
             return r + QStringLiteral("/data/more");
         },
         true},
        {"a file where the app's folder would be",
         [&](const QString& r) {
             QDir().mkpath(r + QStringLiteral("/data"));
             fileAt(r + QStringLiteral("/data/Pendro"));
             return r + QStringLiteral("/data");
         },
         true},
        {"a read-only data folder",
         [](const QString& r) {
             QDir().mkpath(r + QStringLiteral("/data"));
             QFile::setPermissions(r + QStringLiteral("/data"), QFile::ReadOwner | QFile::ExeOwner);
             return r + QStringLiteral("/data");
         },
         false}, // root writes there all the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.rootIsRefusedToo && ::geteuid() == 0)
            continue;
        // Each case gets a folder of its own inside root, so the obstacles do not meet.
        QTemporaryDir caseRoot(root.filePath(QStringLiteral("case-XXXXXX")));
        const QString dataHome = c.dataHome(caseRoot.path());
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));

        EXPECT_FALSE(Paths::appDataDirError().isEmpty());
        // The folder asked for is still the one named, although it cannot be used. HOME is set all
        // this time, so this also shows that Paths does not fall back to it.
        EXPECT_EQ(Paths::appDataDir(), dataHome + QStringLiteral("/Pendro"));
        EXPECT_EQ(standIns(), QStringList());
        // Gives the owner write access back before caseRoot is cleaned up at the end of the
        // iteration.
        QFile::setPermissions(caseRoot.path() + QStringLiteral("/data"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST_F(PathsTest, OnlyWithoutAnyDataFolderDoesAPrivateStandInServe)
{
    // XDG_DATA_HOME must be an absolute path, so with HOME gone as well neither variable names a
    // data folder.
    qunsetenv("HOME");
    qputenv("XDG_DATA_HOME", "relative/data"); // not a place, as the XDG rules read it

    EXPECT_EQ(Paths::appDataDir(), runtimeDir() + QStringLiteral("/Pendro"));
    EXPECT_EQ(Paths::appDataDirError(), QString());
    EXPECT_EQ(modeOf(runtimeDir() + QStringLiteral("/Pendro")), 0700u);

    // With the runtime folder gone too, the temporary folder is next. The name there carries the
    // user id, as in Pendro-1000 for user 1000, so users sharing a temporary folder get different
    // names.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString inTemp = tempDir() + QStringLiteral("/Pendro-") + QString::number(::geteuid());
    EXPECT_EQ(Paths::appDataDir(), inTemp);
    EXPECT_EQ(Paths::appDataDirError(), QString());
    EXPECT_EQ(modeOf(inTemp), 0700u);
}

TEST_F(PathsTest, AStandInThatIsNotAPrivateFolderOfTheUsersIsRefused)
{
    qunsetenv("HOME");
    const QString standIn = runtimeDir() + QStringLiteral("/Pendro");
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The target is private and the user's own, so being reached through a link is the only thing
    // wrong with it.
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct Case
    {
        const char* name;
        std::function<bool()> make;
        bool needsRoot;
    };
    const Case cases[] = {
        {"a link to a private folder", [&] { return QFile::link(elsewhere, standIn); }, false},
        {"a folder others can enter",
         [&] {
             // chmod follows because the mode given to mkdir is cut by the umask, while the one
             // given to chmod is not.
             return ::mkdir(QFile::encodeName(standIn).constData(), 0700) == 0
                    && ::chmod(QFile::encodeName(standIn).constData(), 0755) == 0;
         },
         false},
        {"a file",
         [&] {
             QFile f(standIn);
             return f.open(QIODevice::WriteOnly);
         },
         false},
        {"another user's folder",
         [&] {
             // The mode is the right one, 0700, so the owner is all that can cause the refusal.
             return ::mkdir(QFile::encodeName(standIn).constData(), 0700) == 0
                    && ::chown(QFile::encodeName(standIn).constData(), 65534, 65534) == 0;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Every make() needs the name to be free, so a case depends on the clean-up of the one
        // before.
        ASSERT_TRUE(c.make());
        EXPECT_FALSE(Paths::appDataDirError().isEmpty());
        // Nothing may have been created through the link.
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
        // remove() takes away a file or the link itself, and removeRecursively() then a folder. In
        // the other order, the link would lead removeRecursively() into elsewhere.
        QFile::remove(standIn);
        QDir(standIn).removeRecursively();
        // exists() follows links and is false for a dangling one, hence the second test.
        ASSERT_FALSE(QFileInfo::exists(standIn) || QFileInfo(standIn).isSymLink());
    }
}

} // namespace

namespace {

// Data that is there but out of reach (a file of another user's, as after one
// start with sudo; a link; a file the user cannot read) stops the start with the
// file and the cause named: the app never starts as new over it.
TEST_F(PathsTest, ADataFileOutOfReachIsAnErrorNamingItAndTheCause)
{
    const QString data = root.filePath(QStringLiteral("data"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    // The folder has to exist and be accepted before a file is planted in it, so that any later
    // error comes from that file.
    const QString folder = Paths::appDataDir();
    ASSERT_EQ(Paths::appDataDirError(), QString());
    const auto make = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("work") == 4;
    };
    struct Case
    {
        const char* file;
        const char* how;
        std::function<bool(const QString& path)> spoil;
        QString cause;
        bool asRoot; // whether the case can be made, and is refused, when the test runs as root
    };
    // Only root can give a file away. For any other user this is their own id, which the skip
    // condition in the loop relies on.
    const uid_t other = ::geteuid() == 0 ? 4242 : ::geteuid();
    // SQLite keeps the -wal and -shm files beside the database in WAL mode. Each is planted
    // without defaults.sqlite next to it, so a check of the main file alone would miss it.
    const QList<Case> cases{
        {"defaults.sqlite", "another user's",
         [&](const QString& p) { return make(p) && ::chown(QFile::encodeName(p).constData(), other, other) == 0; },
         QStringLiteral("it belongs to another user"), true},
        {"defaults.sqlite-wal", "another user's",
         [&](const QString& p) { return make(p) && ::chown(QFile::encodeName(p).constData(), other, other) == 0; },
         QStringLiteral("it belongs to another user"), true},
        {"defaults.sqlite-shm", "another user's",
         [&](const QString& p) { return make(p) && ::chown(QFile::encodeName(p).constData(), other, other) == 0; },
         QStringLiteral("it belongs to another user"), true},
        {"defaults.sqlite", "a link",
         [&](const QString& p) {
             // The target exists and is readable, so the refusal has to rest on the link and not
             // on a missing file.
             return make(p + QStringLiteral(".elsewhere")) && QFile::link(p + QStringLiteral(".elsewhere"), p);
         },
         QStringLiteral("it is a link"), true},
        {"defaults.sqlite", "a folder", [](const QString& p) { return QDir().mkdir(p); },
         QStringLiteral("it is not a file"), true},
        {"defaults.sqlite", "unreadable", [&](const QString& p) { return make(p) && QFile::setPermissions(p, {}); },
         QStringLiteral("Permission denied"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.how);
        // As root, the cases marked asRoot run and the unreadable file is skipped, since root
        // reads it whatever its mode. For any other user, other equals their own id, so just the
        // unreadable file is tried.
        if (::geteuid() == 0 ? !c.asRoot : c.asRoot && other == ::geteuid())
            continue;
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.file);
        ASSERT_TRUE(c.spoil(path));
        const QString error = Paths::appDataDirError();
        EXPECT_TRUE(error.contains(QDir::toNativeSeparators(path))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.cause)) << error.toStdString();
        // Clears up after any case: the folder first, then a file or link, then the link's target.
        QDir(path).removeRecursively();
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".elsewhere"));
        // With the obstacle gone the error is gone too: it describes the disk as it is now and is
        // not remembered.
        EXPECT_EQ(Paths::appDataDirError(), QString());
    }

    // A file of the user's that others could read is made private again.
    const QString store = folder + QStringLiteral("/defaults.sqlite");
    ASSERT_TRUE(make(store));
    ASSERT_TRUE(
        QFile::setPermissions(store, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther));
    // The mode was 0606 before this call. The check itself narrows it to 0600 and reports no
    // error, unlike for the obstacles above.
    EXPECT_EQ(Paths::appDataDirError(), QString());
    EXPECT_EQ(modeOf(store), 0600u);
}

} // namespace
