// Starts typed while a large dictionary import is written, and the app killed the
// moment each start shows as done: what the user was shown is in the file, and the
// import is there whole or not at all.
#include "Road.h"

#include "platform/SqliteUserDefaults.h"
#include "support/BulkPastes.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <csignal>

namespace {

class ImportKillRoad : public Road
{
protected:
    ImportKillRoad() : Road(QStringLiteral("road-import-kill")) {}
    ~ImportKillRoad() override
    {
        m_owner.kill();
        m_owner.waitForFinished();
    }

    // Puts `text` on the clipboard, held by a process of its own: a paste in the app
    // asks the clipboard's owner, and this program does not answer while it waits on
    // the app's accessibility replies.
    ::testing::AssertionResult holdClipboard(const QString& text)
    {
        m_owner.kill();
        m_owner.waitForFinished();
        QTemporaryFile pasted;
        if (!pasted.open() || pasted.write(text.toUtf8()) < 0 || !pasted.flush())
            return ::testing::AssertionFailure() << "cannot write the text to paste";
        m_owner.start(QStringLiteral(PENDRO_ROAD_CLIPBOARD_OWNER), {pasted.fileName()});
        if (!m_owner.waitForReadyRead(30'000) || !m_owner.readAll().startsWith("ready"))
            return ::testing::AssertionFailure() << "the clipboard's owner did not start";
        return ::testing::AssertionSuccess();
    }

    qsizetype termsOnDisk() const
    {
        SqliteUserDefaults reader(defaultsFile());
        const QByteArray stored = reader.data(QStringLiteral("pendro.dictionaries")).value_or(QByteArray());
        return QJsonDocument::fromJson(stored).object().value(u"entries").toArray().size();
    }

    bool hasTask(const QString& title) const
    {
        const QJsonArray tasks = stored(QStringLiteral("pendro:tasks"));
        return std::any_of(tasks.cbegin(), tasks.cend(),
                           [&](const QJsonValue& t) { return t[QStringLiteral("title")].toString() == title; });
    }

    QProcess m_owner;
};

// The largest text one import takes, its terms new to a dictionary that already
// holds `round` such imports.
QString importOfRound(int round)
{
    QString text = BulkPastes::largestAccepted();
    for (qsizetype at = text.indexOf(u" ("); at > 0; at = text.indexOf(u" (", at + 2))
        text[at - 1] = QChar(u'A' + round);
    return text;
}

TEST_F(ImportKillRoad, AStartShownAsDoneDuringAnImportSurvivesAKillAtThatMoment)
{
    ASSERT_TRUE(launch());
    ASSERT_TRUE(walkToSignIn(false));
    ASSERT_TRUE(signIn(QStringLiteral("onboarding's sign-in"), QString(), QString()));
    ASSERT_TRUE(waitForText(QStringLiteral("the main window after onboarding"), QStringLiteral("Task")));

    // An import of this size is made ready and written for most of a second: the
    // start is typed as fast as keys go, and a round whose start came after the
    // commit is tried again, against a larger dictionary.
    qsizetype before = 0;
    int inFlight = 0;
    for (int round = 0; round < 3 && inFlight == 0; ++round) {
        if (round > 0)
            ASSERT_TRUE(launch());
        ASSERT_TRUE(holdClipboard(importOfRound(round)));
        ASSERT_TRUE(press(QStringLiteral("ctrl+4")));
        ASSERT_TRUE(waitForText(QStringLiteral("the dictionary page"), QStringLiteral("Bulk import")));
        ASSERT_TRUE(tabTo(QStringLiteral("the \"Bulk import\" button"),
                          [](const Node& n) { return n.name == QStringLiteral("Bulk import"); }));
        ASSERT_TRUE(press(QStringLiteral("space")));
        ASSERT_TRUE(waitForScreen(QStringLiteral("the sheet's editor takes the keyboard"), [](const Screen& s) {
            const auto f = focused(s);
            return f && f->name == u"Terms to import";
        }));
        ASSERT_TRUE(press(QStringLiteral("ctrl+v")));
        ASSERT_TRUE(waitForText(QStringLiteral("the pasted terms are counted"), QStringLiteral("5,000 entries")));
        ASSERT_TRUE(tabTo(QStringLiteral("the \"Import\" button"), [](const Node& n) { return n.name == u"Import"; }));

        // Import, off the sheet and to the task field at once, and a start.
        const QString title = QStringLiteral("Typed %1").arg(round + 1);
        ASSERT_TRUE(press(QStringLiteral("space Escape ctrl+k")));
        ASSERT_TRUE(type(title));
        ASSERT_TRUE(press(QStringLiteral("Return")));
        // Asked as fast as the app answers, and killed the moment the card shows.
        QDeadlineTimer limit(std::chrono::minutes(1));
        while (!shows(screen(), title)) {
            ASSERT_FALSE(limit.hasExpired()) << "the typed start never showed";
            ASSERT_EQ(app().state(), QProcess::Running)
                << "the app ended: status " << app().exitStatus() << ", code " << app().exitCode();
        }
        ::kill(pid_t(app().processId()), SIGKILL);
        ASSERT_TRUE(waitForExit(QStringLiteral("SIGKILL")));

        const qsizetype terms = termsOnDisk();
        EXPECT_TRUE(hasTask(title)) << title.toStdString() << " was shown as done and lost by the kill";
        EXPECT_TRUE(terms == before || terms == before + 5000) << "an import half on disk: " << terms - before;
        inFlight += terms == before;
        before = terms;
    }
    RecordProperty("killsWhileTheImportWasOpen", inFlight);
}

} // namespace
