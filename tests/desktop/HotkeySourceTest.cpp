#include "platform/desktop/X11HotkeySource.h"

#include "support/EventLoop.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

using M = HotkeySource::Modifiers;
const M none;
const M control = HotkeySource::Control;
const M alt = HotkeySource::Alt;
const M shift = HotkeySource::Shift;
const M super = HotkeySource::Super;

// (Xvfb's key map has no Meta key and no Super key of its own: xdotool maps a
// spare key code to Super for the moment of the press.) The X server lets go of
// the keys an XTEST client holds when it disconnects, so a key stays down only
// while the xdotool that pressed it runs.

// Runs xdotool to its end without turning the event loop: what it typed waits,
// unread, on the source's connection.
void xdotool(const QStringList& args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0) << args.join(' ').toStdString();
}

std::string text(M held)
{
    return QString::number(held.toInt(), 16).toStdString();
}

} // namespace

// An X server of the test's own (keys typed by a test running beside it would be
// seen too), typed on by xdotool.
class HotkeySourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        if (!server.waitForReadyRead(20000))
            GTEST_SKIP() << "Xvfb cannot start";
        outerDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", ":" + server.readLine().trimmed());
        QObject::connect(&source, &HotkeySource::modifiersChanged, [this](M held) { seen.append(held); });
    }
    void TearDown() override
    {
        source.stop();
        for (auto& holder : holders) {
            holder->kill();
            holder->waitForFinished();
        }
        server.kill();
        server.waitForFinished();
        qputenv("DISPLAY", outerDisplay);
    }

    // Presses the keys and keeps them down (until a keyup, or the end of the test).
    void hold(const QStringList& keys)
    {
        auto holder = std::make_unique<QProcess>();
        holder->start(QStringLiteral("xdotool"), QStringList{"keydown"} + keys + QStringList{"sleep", "600"});
        ASSERT_TRUE(holder->waitForStarted());
        holders.push_back(std::move(holder));
    }

    bool waitFor(M held)
    {
        return processEventsUntil([&] { return !seen.isEmpty() && seen.last() == held; }, std::chrono::seconds(10));
    }

    QProcess server;
    QByteArray outerDisplay;
    ManualClock clock;
    X11HotkeySource source{clock};
    QList<M> seen;
    std::vector<std::unique_ptr<QProcess>> holders;
};

TEST_F(HotkeySourceTest, EachModifierKeyIsReported)
{
    struct Case
    {
        const char* key;
        M held;
    };
    ASSERT_TRUE(source.start());
    for (const Case& c : {Case{"Control_L", control}, Case{"Control_R", control}, Case{"Alt_L", alt},
                          Case{"Alt_R", alt}, Case{"Shift_L", shift}, Case{"Shift_R", shift},
                          Case{"Super_L", super}, Case{"Super_R", super}}) {
        SCOPED_TRACE(c.key);
        hold({c.key});
        EXPECT_TRUE(waitFor(c.held)) << text(seen.value(seen.size() - 1));
        xdotool({"keyup", c.key});
        EXPECT_TRUE(waitFor(none));
    }
}

// The default hotkey pressed one key at a time, with a letter typed meanwhile:
// the letter leaves no trace.
TEST_F(HotkeySourceTest, OtherKeysAreNeverReported)
{
    LogCapture logs(QtDebugMsg);
    ASSERT_TRUE(source.start());
    hold({"Control_L"});
    ASSERT_TRUE(waitFor(control));
    hold({"Alt_L"});
    ASSERT_TRUE(waitFor(control | alt));
    hold({"Shift_L"});
    ASSERT_TRUE(waitFor(control | alt | shift));
    xdotool({"key", "a", "Return", "space"});
    xdotool({"keyup", "Shift_L"});
    ASSERT_TRUE(waitFor(control | alt));
    xdotool({"keyup", "Control_L", "Alt_L"});
    ASSERT_TRUE(waitFor(none));
    EXPECT_EQ(seen, QList<M>({control, control | alt, control | alt | shift, control | alt, alt, none}));
    EXPECT_TRUE(logs.lines().isEmpty()) << logs.lines().join('\n').toStdString();
}

// A release the source never got (its events unread here) is found by the slow
// timer, and the late event changes nothing afterwards.
TEST_F(HotkeySourceTest, AMissedReleaseIsFoundByTheTimer)
{
    ASSERT_TRUE(source.start());
    hold({"Control_L"});
    ASSERT_TRUE(waitFor(control));
    xdotool({"keyup", "Control_L"});
    EXPECT_EQ(seen.last(), control);
    clock.advance(X11HotkeySource::reconcileEvery);
    EXPECT_EQ(seen.last(), none);
    hold({"Shift_L"});
    ASSERT_TRUE(waitFor(shift));
    EXPECT_EQ(seen, QList<M>({control, none, shift}));
}

TEST_F(HotkeySourceTest, KeysHeldBeforeStartCount)
{
    ManualClock otherClock;
    X11HotkeySource watcher(otherClock);
    QList<M> watched;
    QObject::connect(&watcher, &HotkeySource::modifiersChanged, [&](M held) { watched.append(held); });
    ASSERT_TRUE(watcher.start());
    hold({"Control_R"});
    ASSERT_TRUE(processEventsUntil([&] { return watched.contains(control); }));
    ASSERT_TRUE(source.start());
    EXPECT_EQ(seen, QList<M>({control}));
}

// A second source, left running, shows that the keys were pressed.
TEST_F(HotkeySourceTest, NothingIsReportedAfterStop)
{
    ManualClock otherClock;
    X11HotkeySource watcher(otherClock);
    QList<M> watched;
    QObject::connect(&watcher, &HotkeySource::modifiersChanged, [&](M held) { watched.append(held); });
    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(source.start());
    source.stop();
    xdotool({"key", "Control_L"});
    hold({"Shift_L"});
    ASSERT_TRUE(processEventsUntil([&] { return watched.contains(shift); }));
    clock.advance(X11HotkeySource::reconcileEvery * 3);
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen.isEmpty());
}

// Without an X server only the application's own key events are seen.
TEST(LocalHotkeyTest, WithoutAnXServerTheAppsOwnKeysCount)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    ManualClock clock;
    X11HotkeySource source(clock);
    QList<HotkeySource::Modifiers> seen;
    QObject::connect(&source, &HotkeySource::modifiersChanged, [&](HotkeySource::Modifiers held) { seen.append(held); });
    EXPECT_FALSE(source.start());
    qputenv("DISPLAY", display);

    QObject window;
    auto send = [&](QEvent::Type type, int key, quint32 scanCode) {
        QKeyEvent event(type, key, Qt::NoModifier, scanCode, 0, 0);
        QCoreApplication::sendEvent(&window, &event);
    };
    send(QEvent::KeyPress, Qt::Key_Control, 37);
    send(QEvent::KeyPress, Qt::Key_Meta, 64);
    send(QEvent::KeyPress, Qt::Key_A, 38);
    send(QEvent::KeyRelease, Qt::Key_A, 38);
    send(QEvent::KeyPress, Qt::Key_Super_R, 134);
    send(QEvent::KeyRelease, Qt::Key_Control, 37);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &deactivate);
    EXPECT_EQ(seen, QList<HotkeySource::Modifiers>({control, control | alt, control | alt | super, alt | super, none}));
}
