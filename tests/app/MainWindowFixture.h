#pragma once

// What the main window's tests share: the app as `main()` composes it, and the helpers
// that touch its window and read what it shows.

#include "app/Composition.h"
#include "app/WindowFront.h"
#include "net/TokenStore.h"
#include "platform/AppearanceSource.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SingleInstance.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/SystemEvents.h"
#include "store/AppStore.h"
#include "store/DictionaryManager.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"
#include "store/SyncService.h"
#include "store/TimeTick.h"
#include "support/Contrast.h"
#include "support/EventLoop.h"
#include "support/FakeBackend.h"
#include "support/FakeDesktop.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/QuickItems.h"
#include "telemetry/Analytics.h"
#include "ui/account/SignInPageModel.h"
#include "ui/account/SignInServices.h"
#include "ui/day/DayView.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/PendroColors.h"
#include "ui/design/ThemeManager.h"
#include "ui/dictionary/DictionaryPageModel.h"
#include "ui/home/HomeModels.h"
#include "ui/onboarding/OnboardingState.h"
#include "ui/projects/ProjectsPageModel.h"
#include "ui/shell/AppNotices.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/shell/RootModel.h"
#include "ui/shell/SidebarModel.h"
#include "ui/shell/Updater.h"
#include "ui/shell/WindowPlacement.h"
#include "voice/PushToTalkHotkey.h"
#include "voice/VoiceManager.h"

#include <QAbstractAnimation>
#include <QClipboard>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <QtNumeric>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include <sys/stat.h>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

// The app as `main()` composes it, over one data folder and the fakes of the
// desktop, with onboarding done and a session stored: the main window shows the
// main content.
struct AppStart
{
    // None: as the data folder has it.
    std::optional<bool> onboardingDone = true;
    // The keyring answers nothing until the test releases it.
    bool keyringWaits = false;
    // The release feed and its trust; empty: the build does not check for updates.
    QString updateFeedUrl;
    std::optional<QSslConfiguration> updateFeedTls;
    // The backend to talk to, signed in as Ada; none: no backend, a made-up token.
    FakeBackend* backend = nullptr;
    // False: nothing in the keyring (and, without a backend, no e-mail stored either).
    bool sessionStored = true;
};

struct RunningApp
{
    explicit RunningApp(const QString& dir, ManualClock& clock, AppStart start = AppStart())
    {
        {
            SqliteUserDefaults before(Paths::defaultsFile());
            if (start.onboardingDone)
                before.setBool(SettingsKeys::onboardingCompleted, *start.onboardingDone);
            if (start.sessionStored)
                before.setString(SettingsKeys::authEmail, QStringLiteral("ada.lovelace@example.com"));
        }
        Composition::Inputs inputs;
        inputs.makeDesktop = [&](const UserDefaults&) {
            auto made = std::make_unique<FakeDesktop>(clock, dir + QStringLiteral("/recordings"));
            const QString token = start.backend ? start.backend->issueToken(QStringLiteral("ada.lovelace@example.com"))
                                                : QStringLiteral("session-token");
            if (start.sessionStored)
                made->keyring.putItem(QStringLiteral("pendro-tests"), TokenStore::tokenAccount, token.toUtf8());
            if (start.keyringWaits)
                made->keyring.holdReads();
            desktop = made.get();
            return made;
        };
        inputs.keychainService = QStringLiteral("pendro-tests");
        inputs.version = QStringLiteral("9.8.7");
        inputs.updateFeedUrl = start.updateFeedUrl;
        inputs.updateFeedTls = start.updateFeedTls;
        if (start.backend) {
            inputs.backendUrl = start.backend->baseUrl();
            inputs.backendTls = start.backend->clientTls();
        }
        app = std::make_unique<Composition>(std::move(inputs));
        if (!app->showWindow())
            return;
        window = app->window();
        // the store reads its records after the first frame, the session comes from the keyring
        processEventsUntil([&] {
            return app->store().isStarted() && (start.keyringWaits || app->root().root() != RootModel::Root::Starting);
        });
        QQuickTest::qWaitForPolish(window);
    }

    // Shown and active, as the user's window is.
    bool activate()
    {
        window->show();
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

    // The window as it is now, light and dark, saved as <name>-<mode>.png among the screenshots.
    void saveScreenshots(const QString& name)
    {
        QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
        for (const char* mode : {"light", "dark"}) {
            app->theme().setMode(QString::fromLatin1(mode));
            QQuickTest::qWaitForPolish(window);
            window->grabWindow().save(
                QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2.png").arg(name, QLatin1String(mode)));
        }
    }

    QObject* input() const { return window->findChild<QObject*>(QStringLiteral("taskInput")); }
    QQuickItem* list() const { return window->findChild<QQuickItem*>(QStringLiteral("cardList")); }

    // What the user does: types into the field and presses Return.
    void type(const QString& title)
    {
        input()->setProperty("text", title);
        QMetaObject::invokeMethod(input(), "accepted");
    }

    // The title and the duration of each card of the day's list in or near its
    // sight, top to bottom, once the window has laid them out.
    QStringList shownTexts() const
    {
        QCoreApplication::processEvents(); // the cards follow the store once per turn of the event loop
        QQuickTest::qWaitForPolish(window);
        QList<QQuickItem*> cards = list()->property("contentItem").value<QQuickItem*>()->childItems();
        // cards kept past the edges of the list's sight are out of the scene
        cards.removeIf([](QQuickItem* card) {
            return !card->objectName().startsWith(QStringLiteral("card-")) || !card->isVisible();
        });
        std::sort(cards.begin(), cards.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QStringList out;
        for (QQuickItem* card : std::as_const(cards))
            for (const char* name : {"title", "duration"}) {
                auto* text = card->findChild<QQuickItem*>(QString::fromLatin1(name));
                EXPECT_TRUE(text && text->isVisible()) << name;
                if (!text)
                    continue;
                // user data is never read as markup
                EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
                out << text->property("text").toString();
            }
        return out;
    }

    FakeDesktop* desktop = nullptr;
    std::unique_ptr<Composition> app;
    QQuickWindow* window = nullptr;
};

// A click in the middle of an item, once the window has laid it out (positioners and
// lists place their items when the window polishes them).
inline void clickOn(QQuickWindow* window, QQuickItem* item, Qt::KeyboardModifiers modifiers = {})
{
    ASSERT_TRUE(processEventsUntil([&] { return !QQuickTest::qIsPolishScheduled(window); }));
    QTest::mouseClick(window, Qt::LeftButton, modifiers,
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// What another connection finds in the SQLite file.
inline QJsonArray storedArray(const QString& file, const QString& key)
{
    SqliteUserDefaults reader(file);
    QJsonArray rows;
    reader.readRows(key, [&](const QString&, QByteArrayView bytes) {
        rows.append(QJsonDocument::fromJson(bytes.toByteArray()).object());
    });
    return rows;
}

// What the analytics buffer holds: "<event>" or "<event> <page>", each with this build's version.
inline QStringList loggedEvents(Analytics& analytics)
{
    QStringList out;
    for (const Analytics::Entry& entry : analytics.buffered()) {
        const QString page = QJsonDocument::fromJson(entry.propsJSON.toUtf8()).object().value(u"page").toString();
        out << (page.isEmpty() ? entry.event : entry.event + u' ' + page);
        EXPECT_EQ(entry.appVersion.value_or(QString()), QStringLiteral("9.8.7")) << entry.event.toStdString();
    }
    return out;
}

// The shown items of that name under `root`, through the visual children.
inline QList<QQuickItem*> shownNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> found;
    for (QQuickItem* item : shownItemsOf(root, "QQuickItem"))
        if (item->objectName() == name)
            found.append(item);
    return found;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { Paths::setAppDataDirForTesting(dir.path()); }
    void TearDown() override { Paths::setAppDataDirForTesting(QString()); }
    QString file() const { return dir.filePath(QStringLiteral("defaults.sqlite")); }

    QTemporaryDir dir;
    ManualClock clock{QDateTime::fromString(QStringLiteral("2024-05-02T12:00:00Z"), Qt::ISODate), QTimeZone::utc()};
};

// Where an item lies in its window.
inline QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The texts of a menu's rows, as they are drawn: as typed, never as markup; with
// `elided`, those cut short.
inline QStringList menuTexts(QObject* menu, QStringList* elided = nullptr)
{
    QStringList out;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
            if (child->objectName() == u"menuText" && child->isVisible()) {
                EXPECT_EQ(child->property("textFormat").toInt(), int(Qt::PlainText));
                if (elided && child->property("truncated").toBool())
                    elided->append(child->property("text").toString());
                out << child->property("text").toString();
            }
            collect(child);
        }
    };
    collect(menu->property("contentItem").value<QQuickItem*>());
    return out;
}

// Pixels of the accent in and around an item, as the window shows it (the 4
// around it only, with `outside`: where a focus ring is drawn).
inline int accentAround(QQuickWindow* window, QQuickItem* item, const QColor& accent, bool outside = false)
{
    QQuickTest::qWaitForPolish(window);
    const QImage image = window->grabWindow();
    const qreal scale = image.width() / qreal(window->width());
    const QRectF inner = sceneRect(item);
    const QRectF around = inner.adjusted(-4, -4, 4, 4);
    const QRect area = QRectF(around.topLeft() * scale, around.size() * scale).toRect().intersected(image.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int off = std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                            + std::abs(c.blue() - accent.blue());
            if (off < 40 && (!outside || !inner.contains(QPointF(x, y) / scale)))
                ++count;
        }
    return count;
}

// Whether the keyboard's focus is on `item` or inside it.
inline bool focusIn(QQuickWindow* window, QQuickItem* item)
{
    for (QQuickItem* focused = window->activeFocusItem(); focused; focused = focused->parentItem())
        if (focused == item)
            return true;
    return false;
}

// What the user types, key by key, into whatever has the focus.
inline void typeKeys(QQuickWindow* window, const char* text)
{
    for (const char* c = text; *c; ++c)
        QTest::keyClick(window, *c);
}

// Presses Tab (or Shift+Tab) until an item whose name starts with `prefix` has the
// focus; none after `limit` presses.
inline QQuickItem* tabTo(QQuickWindow* window, const QString& prefix, Qt::KeyboardModifiers modifiers = {},
                         int limit = 80)
{
    for (int i = 0; i < limit; ++i) {
        QTest::keyClick(window, Qt::Key_Tab, modifiers);
        QCoreApplication::processEvents();
        QQuickItem* focus = window->activeFocusItem();
        if (focus && focus->objectName().startsWith(prefix))
            return focus;
    }
    return nullptr;
}

// On the first question of onboarding: each answered and gone on from, as the
// primary button goes on.
inline void answerTheQuestions(OnboardingState& onboarding)
{
    onboarding.setRole(QStringLiteral("engineer"));
    onboarding.primaryAction();
    onboarding.setUseCase(QStringLiteral("focus"));
    onboarding.primaryAction();
    onboarding.setSource(QStringLiteral("referral"));
    onboarding.primaryAction();
}

// Turns the mouse wheel over `item` until what it scrolls stops moving at its end.
inline bool wheelToTheEnd(QQuickWindow* window, QQuickItem* item, QQuickItem* flickable)
{
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseMove(window, at.toPoint());
    qreal last = -1;
    for (int turns = 0; turns < 200; ++turns) {
        QWheelEvent wheel(at, window->mapToGlobal(at), QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        static ulong time = 0;
        wheel.setTimestamp(time += 1000); // turns a second apart, as a hand turns it
        QCoreApplication::sendEvent(window, &wheel);
        processEventsUntil([&] { return !flickable->property("moving").toBool(); });
        QQuickTest::qWaitForPolish(window);
        const qreal now = flickable->property("contentY").toReal();
        if (now == last && flickable->property("atYEnd").toBool())
            return true;
        last = now;
    }
    return false;
}

// The main window on a page, once the page has made all its parts.
inline QQuickItem* showPage(RunningApp& app, const QString& section)
{
    app.app->root().content()->selectSectionByName(section);
    QQuickItem* page = nullptr;
    processEventsUntil([&] {
        page = itemIn(app.window->contentItem(), section + QStringLiteral("Page"));
        const QVariant ready = page ? page->property("ready") : QVariant();
        return page && (!ready.isValid() || ready.toBool());
    });
    QQuickTest::qWaitForPolish(app.window);
    return page;
}
// Animation time that moves only when the test moves it.
class SteppedAnimations : public QAnimationDriver
{
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }
    void step(int ms)
    {
        m_elapsed += ms;
        advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};
