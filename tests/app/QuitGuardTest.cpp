// The quit's last save: when it fails, the user hears it in the window brought
// forward, and the quit waits until every notice is read.
#include "app/QuitGuard.h"
#include "support/LogCapture.h"
#include "ui/shell/AppNotices.h"

#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Reads each notice as it comes, from the guard's own event loop, keeping what it read.
struct Reader
{
    explicit Reader(AppNotices& notices) : notices(notices)
    {
        QObject::connect(&notices, &AppNotices::changed, &notices, [this] {
            if (this->notices.pending())
                QTimer::singleShot(0, &this->notices, [this] { readOne(); });
        });
    }
    void readOne()
    {
        read << this->notices.title() + QStringLiteral(": ") + this->notices.message();
        this->notices.acknowledge();
    }

    AppNotices& notices;
    QStringList read;
};

TEST(QuitGuardTest, ASaveThatSucceedsQuitsWithoutAWord)
{
    AppNotices notices;
    QWindow window;
    int tries = 0;
    const auto save = [&] {
        ++tries;
        return true;
    };
    QuitGuard guard({save, &notices, [&] { return &window; }});

    EXPECT_TRUE(guard.saveBeforeQuit());
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(notices.pending());
    EXPECT_FALSE(window.isVisible());
}

TEST(QuitGuardTest, ALostSaveIsToldInTheWindowAndTheQuitWaitsUntilEveryNoticeIsRead)
{
    AppNotices notices;
    notices.post(QStringLiteral("Pendro"), QStringLiteral("An earlier notice not yet read."));
    QWindow window;
    LogCapture log(QtCriticalMsg);
    QuitGuard guard({[] { return false; }, &notices, [&] { return &window; }});
    Reader reader(notices);
    QTimer::singleShot(0, &notices, [&] { reader.readOne(); }); // the earlier one is read first

    EXPECT_FALSE(guard.saveBeforeQuit());
    EXPECT_FALSE(notices.pending());
    EXPECT_EQ(reader.read,
              (QStringList{QStringLiteral("Pendro: An earlier notice not yet read."),
                           QStringLiteral("Pendro: Your latest changes could not be saved before quitting.")}));
    EXPECT_TRUE(window.isVisible()) << "the window came forward with the notice";
    EXPECT_TRUE(log.contains(QStringLiteral("could not save your latest changes")));
}

TEST(QuitGuardTest, WithoutAWindowTheNoticeIsStillWaitedFor)
{
    AppNotices notices;
    QuitGuard guard({[] { return false; }, &notices, [] { return static_cast<QWindow*>(nullptr); }});
    Reader reader(notices);
    LogCapture log(QtCriticalMsg);

    EXPECT_FALSE(guard.saveBeforeQuit());
    EXPECT_EQ(reader.read,
              QStringList{QStringLiteral("Pendro: Your latest changes could not be saved before quitting.")});
}

} // namespace
