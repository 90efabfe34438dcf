#include "support/EventLoop.h"
#include "ui/design/PendroColors.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

// after Qt's headers: Xlib defines names they use
#include "PanelWindowTest.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// ---- placement ----

struct PlacementCase
{
    const char* name;
    QList<VoicePanel::Screen> screens;
    qsizetype primary;
    QPoint pointer;
    std::optional<QPointF> place;
};

// Against the right edge of the usable area of the screen under the pointer,
// centred on its height, without margin.
TEST(VoicePanelPlacement, RightEdgeOfTheScreenUnderThePointer)
{
    const VoicePanel::Screen laptop{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)};
    const VoicePanel::Screen right{QRect(1440, -200, 2560, 1440), QRect(1440, -200, 2560, 1400)};
    const QList<PlacementCase> cases = {
        {"one screen below a top bar", {laptop}, 0, QPoint(10, 10), QPointF(1020, 382.5)},
        {"the pointer on the second screen", {laptop, right}, 0, QPoint(2000, 300), QPointF(3580, 420)},
        {"the pointer on the first of two", {laptop, right}, 1, QPoint(1439, 899), QPointF(1020, 382.5)},
        {"the pointer on no screen: the primary", {laptop, right}, 1, QPoint(-50, 5000), QPointF(3580, 420)},
        {"no primary either: the first", {right, laptop}, -1, QPoint(-50, 5000), QPointF(3580, 420)},
        {"no screen", {}, -1, QPoint(0, 0), std::nullopt},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(VoicePanel::placement(c.screens, c.primary, c.pointer), c.place) << c.name;
}

// ---- the window on X11 ----

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Receives the clicks that reach it.
class ClickTarget : public QWindow
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

class VoicePanelWindow : public PanelWindowTest
{
protected:
    QRect screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

// Floats above others on every workspace, out of the taskbar and pager, never
// takes the focus, has no frame; placed at the right edge, centred.
TEST_F(VoicePanelWindow, AsksTheWindowSystemToFloatEverywhereWithoutFocus)
{
    VoicePanel panel(deps(&x11));
    panel.show();
    QQuickWindow* window = panel.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(420, 160));
    EXPECT_EQ(window->position(), QPoint(screen().right() + 1 - 420, screen().center().y() + 1 - 80));

    const QString id = QString::number(window->winId());
    const QString states = run(u"xprop"_s, {u"-id"_s, id, u"_NET_WM_STATE"_s});
    for (const char* state :
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(QLatin1String(state))) << state << " in " << qPrintable(states);
    const QString hints = run(u"xprop"_s, {u"-id"_s, id, u"WM_HINTS"_s});
    EXPECT_TRUE(hints.contains(u"Client accepts input or input focus: False"_s)) << qPrintable(hints);
    EXPECT_TRUE(window->flags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(window->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(QGuiApplication::focusWindow() == window);
}

// A click on the pill reaches the window beneath it.
TEST_F(VoicePanelWindow, ClicksPassThroughToTheWindowBeneath)
{
    ClickTarget below;
    below.setGeometry(QGuiApplication::primaryScreen()->geometry());
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));
    VoicePanel panel(deps(&x11));
    panel.show();
    ASSERT_TRUE(panel.window() && QTest::qWaitForWindowExposed(panel.window()));
    QQuickItem* tab = panel.window()->findChild<QQuickItem*>(u"restingTab"_s);
    ASSERT_TRUE(tab);
    const QPoint onTab = panel.window()->mapToGlobal(tab->mapToScene(QPointF(3, 40)).toPoint());
    // the panel is mapped over that point
    const QString tree = run(u"xwininfo"_s, {u"-id"_s, QString::number(panel.window()->winId())});
    ASSERT_TRUE(tree.contains(u"IsViewable"_s)) << qPrintable(tree);

    run(u"xdotool"_s, {u"mousemove"_s, QString::number(onTab.x()), QString::number(onTab.y()), u"click"_s, u"1"_s});
    EXPECT_TRUE(processEventsUntil([&] { return below.presses == 1; }));
}

// Shown twice: one window, not moved; closed: gone; shown again: a new window, placed.
TEST_F(VoicePanelWindow, ShowTwiceCloseShowAgain)
{
    VoicePanel panel(deps(&x11));
    panel.show();
    QQuickWindow* first = panel.window();
    ASSERT_TRUE(first);
    const QPoint placed = first->position();
    first->setPosition(placed - QPoint(100, 100)); // moved meanwhile: a second show leaves it
    panel.show();
    EXPECT_EQ(panel.window(), first);
    EXPECT_EQ(first->position(), placed - QPoint(100, 100));
    panel.close();
    EXPECT_EQ(panel.window(), nullptr);
    panel.close(); // closing a hidden panel changes nothing
    panel.show();
    ASSERT_TRUE(panel.window());
    EXPECT_EQ(panel.window()->position(), placed);
    EXPECT_TRUE(panel.window()->isVisible());
}

// Without a compositor (this X server has none) the panel is cut to the pill's
// shape and the card drawn opaque, in paper; a compositor's selection taken or
// given up is followed.
TEST_F(VoicePanelWindow, WithoutCompositorTheCardsAreOpaque)
{
    ASSERT_FALSE(x11.hasCompositor());
    voice.setEnabled(true);
    VoicePanel panel(deps(&x11));
    panel.show();
    QQuickWindow* window = panel.window();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    EXPECT_FALSE(window->property("translucent").toBool());

    QQuickItem* pill = window->findChild<QQuickItem*>(u"voicePill"_s);
    ASSERT_TRUE(pill);
    pill->setProperty("phase", int(VoiceManager::Phase::Listening)); // the activity card
    pill->setProperty("transcript", u"start the quarterly report"_s);
    // the card's height follows its text once laid out; the cut follows the card
    const auto cut = [&] { return pill->property("shape").toRectF().toAlignedRect(); };
    ASSERT_TRUE(processEventsUntil([&] {
        const QRect bounds = window->mask().boundingRect();
        return !QQuickTest::qIsPolishScheduled(window) && cut().width() == 240 && bounds.width() == 240
               && std::abs(bounds.top() - cut().top()) <= 1 && std::abs(bounds.bottom() - cut().bottom()) <= 1;
    }));
    const QRect card = window->mask().boundingRect();
    EXPECT_EQ(card.right() + 1, 420 - 24);
    const QImage picture = window->grabWindow();
    const QColor paper = PendroColors::light().paper;
    // along the edges: the middle holds the moving line and the transcript
    for (const QPoint inside :
         {card.topLeft() + QPoint(20, 3), card.topRight() + QPoint(-20, 3), card.bottomLeft() + QPoint(20, -3)})
        EXPECT_EQ(picture.pixelColor(inside * picture.devicePixelRatio()).rgba(), paper.rgba())
            << inside.x() << "," << inside.y();
    // the window's own corners are outside its shape
    EXPECT_FALSE(window->mask().contains(card.topLeft()));
    EXPECT_FALSE(window->mask().contains(QPoint(0, 0)));

    // A compositor takes its selection: the panel is made again, see-through; it
    // goes with its connection, and the panel is cut to the pill again.
    Display* display = XOpenDisplay(qPrintable(XServer::current()->display()));
    ASSERT_TRUE(display);
    const Window owner = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "_NET_WM_CM_S0", False), owner, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(processEventsUntil(
        [&] { return x11.hasCompositor() && panel.window() && panel.window()->property("translucent").toBool(); }));
    EXPECT_TRUE(panel.window()->mask().isEmpty());
    XCloseDisplay(display);
    ASSERT_TRUE(processEventsUntil([&] {
        return !x11.hasCompositor() && panel.window() && !panel.window()->property("translucent").toBool();
    })) << "the owner went with its connection";
    EXPECT_FALSE(panel.window()->mask().isEmpty());
}

// ---- what the X server shows without a compositor ----

// The window's bounding shape as the X server holds it, read on a connection of
// the test's own; the whole window when it has none.
QRect serverShape(Display* display, Window window)
{
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    QRect bounds;
    for (int i = 0; i < count; ++i)
        bounds |= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    return bounds;
}

struct ShownShapeCase
{
    const char* name;
    VoiceManager::Phase phase;
    QString transcript;
    QString error;
};

// Without a compositor the X server draws only the pill, in paper, at rest and
// while a card shows; around it the screen beneath (here the root's own colour)
// stays as it was, with no dark box the size of the panel.
TEST_F(VoicePanelWindow, WithoutCompositorOnlyThePillIsDrawnOnScreen)
{
    ASSERT_FALSE(x11.hasCompositor());
    Display* display = XOpenDisplay(qPrintable(XServer::current()->display()));
    ASSERT_TRUE(display);
    const QRgb beneath = qRgb(0x20, 0xa0, 0x60);
    const Window root = DefaultRootWindow(display);
    XSetWindowBackground(display, root, beneath & 0xffffffu);
    XClearWindow(display, root);
    XSync(display, False);

    VoicePanel panel(deps(&x11));
    panel.show();
    QQuickWindow* window = panel.window();
    ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
    QQuickItem* pill = window->findChild<QQuickItem*>(u"voicePill"_s);
    ASSERT_TRUE(pill);
    const QRgb paper = PendroColors::light().paper.rgb();

    const QList<ShownShapeCase> cases = {
        {"resting tab", VoiceManager::Phase::Idle, {}, {}},
        {"listening with words", VoiceManager::Phase::Listening, u"start the quarterly report"_s, {}},
        {"error card", VoiceManager::Phase::Idle, {}, u"The microphone could not be opened."_s},
        {"resting again", VoiceManager::Phase::Idle, {}, {}},
    };
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const ShownShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        pill->setProperty("phase", int(c.phase));
        pill->setProperty("transcript", c.transcript);
        pill->setProperty("error", c.error);
        const auto cut = [&] { return pill->property("shape").toRectF().toAlignedRect(); };
        const auto near = [](const QRect& a, const QRect& b) {
            return std::abs(a.left() - b.left()) <= 1 && std::abs(a.right() - b.right()) <= 1
                   && std::abs(a.top() - b.top()) <= 1 && std::abs(a.bottom() - b.bottom()) <= 1;
        };
        const QRect onScreen(window->position(), window->size());
        QImage picture;
        // the server's shape follows the pill's, and the pill's middle is drawn
        ASSERT_TRUE(processEventsUntil([&] {
            XSync(display, False);
            if (QQuickTest::qIsPolishScheduled(window) || !near(serverShape(display, Window(window->winId())), cut()))
                return false;
            picture = screenPixels(display, onScreen);
            return picture.pixel(cut().left() + cut().width() / 2, cut().top() + 2) == paper;
        })) << "shape "
            << serverShape(display, Window(window->winId())).width() << "x"
            << serverShape(display, Window(window->winId())).height() << ", pill " << cut().width() << "x"
            << cut().height();
        picture.save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/panel-on-screen-%1.png")
                         .arg(QString::fromLatin1(c.name).replace(u' ', u'-')));
        // outside the pill, every pixel is the screen beneath
        const QRect shape = cut();
        int drawnOutside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (!shape.contains(x, y) && picture.pixel(x, y) != (beneath | 0xff000000u))
                    ++drawnOutside;
        EXPECT_EQ(drawnOutside, 0);
    }
    XSetWindowBackground(display, root, BlackPixel(display, DefaultScreen(display)));
    XClearWindow(display, root);
    XCloseDisplay(display);
}

} // namespace
