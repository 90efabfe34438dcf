#include "platform/AppearanceSource.h"
#include "support/DesignView.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "support/PixelDifference.h"
#include "support/QuickItems.h"
#include "support/SmoothFall.h"
#include "ui/design/CardBackdrop.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/Pacer.h"
#include "ui/design/RollingText.h"
#include "ui/design/SoftShadow.h"
#include "ui/design/Theme.h"
#include "ui/design/ThemeManager.h"

#include <QAccessible>
#include <QDir>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>
#include <gtest/gtest.h>

#include <memory>

namespace {

// One design component in a shown window, with the theme it needs.
class DesignWindowTest : public ::testing::Test
{
protected:
    DesignWindowTest() : theme(&defaults, &desktop) { DesignFonts::load(); }

    QQuickItem* show(const char* qml, QSize size = {1200, 800})
    {
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Pendro\n") + qml,
                          QUrl(QStringLiteral("qrc:/DesignLayoutTest.qml")));
        if (!component.isReady()) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        Theme::of(&window)->setManager(&theme);
        root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
            {{QStringLiteral("parent"), QVariant::fromValue(window.contentItem())}})));
        window.resize(size);
        root->setSize(size);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return root.get();
    }
    QQuickItem* item(const char* name) { return itemIn(root.get(), QLatin1String(name)); }
    // The window as drawn, once what shows at `drawn` is no longer the white beneath.
    QImage grabOnceDrawnAt(QPoint drawn)
    {
        QImage shot;
        EXPECT_TRUE(processEventsUntil([&] {
            shot = window.grabWindow();
            return !shot.isNull() && shot.pixel(drawn) != qRgb(255, 255, 255);
        }));
        return shot.convertToFormat(QImage::Format_RGB32);
    }
    static QRectF sceneRect(QQuickItem* item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    MemoryUserDefaults defaults;
    AppearanceSource desktop;
    ThemeManager theme;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
};

// The frames a window begins that no decoration's tick asked for. Each frame
// begins (`afterAnimating`, on the window's own thread, in every render loop) with
// the ticks since the one before; a frame with none is the view's own doing,
// unless the window system asked for it by an expose. Counted from frames, not
// against a clock, it holds however late a busy machine runs the timers.
class FramesOfTheirOwn : public QObject
{
public:
    FramesOfTheirOwn(QQuickWindow& window, const QList<Pacer*>& pacers) : m_window(window)
    {
        for (Pacer* pacer : pacers)
            connect(pacer, &Pacer::valueChanged, this, [this] { ++m_ticksSince; });
        connect(&window, &QQuickWindow::afterAnimating, this, [this] {
            ++frames;
            if (m_ticksSince == 0 && !m_exposedSince)
                own.append(QStringLiteral("frame %1, after %2 of the view's changes").arg(frames).arg(m_changesSince));
            m_ticksSince = m_changesSince = 0;
            m_exposedSince = false;
        });
        window.installEventFilter(this);
    }
    ~FramesOfTheirOwn() override { m_window.removeEventFilter(this); }
    // A change the view makes between ticks (a caret's turn, a text set): named in
    // the frames it would add.
    void changed() { ++m_changesSince; }
    // From now on; a tick already seen still belongs to the frame it asked for.
    void restart()
    {
        frames = 0;
        own.clear();
    }

    int frames = 0;
    QStringList own;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose)
            m_exposedSince = true;
        return false;
    }

private:
    QQuickWindow& m_window;
    int m_ticksSince = 0;
    int m_changesSince = 0;
    bool m_exposedSince = false;
};

const char* const scaffoldPage = R"(
    PageScaffold {
        id: page
        PageHeader { objectName: "header"; width: parent.width; title: "Reports" }
        SettingsRow {
            objectName: "narrowRow"; width: parent.width; label: "Label"
            Rectangle { objectName: "narrow"; width: 50; height: 20 }
        }
        SettingsRow {
            objectName: "wideRow"; width: parent.width; label: "Label"; hint: "Hint"
            Rectangle { objectName: "wide"; width: 300; height: 20 }
        }
    })";

TEST_F(DesignWindowTest, PageColumnIsAtMost820WideAndCentred)
{
    struct Case
    {
        int windowWidth;
        qreal columnWidth;
        qreal columnX;
    };
    for (const Case c : {Case{1200, 820, 190}, Case{916, 820, 48}, Case{700, 604, 48}}) {
        SCOPED_TRACE(c.windowWidth);
        ASSERT_TRUE(show(scaffoldPage, {c.windowWidth, 600}));
        QQuickItem* header = item("header");
        const QRectF rect = sceneRect(header);
        EXPECT_EQ(rect.width(), c.columnWidth);
        EXPECT_EQ(rect.x(), c.columnX);
        EXPECT_EQ(rect.y(), 72);
        // without a section label the title is the first line of the block
        EXPECT_FALSE(item("headerSection")->isVisible());
        EXPECT_EQ(sceneRect(item("headerTitle")).y(), 72);
    }
}

TEST_F(DesignWindowTest, SettingsRowControlsSitInA160WideFrameAtTheRight)
{
    ASSERT_TRUE(show(scaffoldPage));
    for (const char* row : {"narrowRow", "wideRow"}) {
        SCOPED_TRACE(row);
        QQuickItem* frame = itemIn(item(row), QLatin1String("controlFrame"));
        EXPECT_EQ(frame->width(), 160);
        EXPECT_EQ(sceneRect(frame).right(), sceneRect(item(row)).right() - 24);
    }
    EXPECT_EQ(sceneRect(item("narrow")).right(),
              sceneRect(itemIn(item("narrowRow"), QLatin1String("controlFrame"))).right());
    // a row without a hint shows the label alone, centred against the control
    EXPECT_FALSE(itemIn(item("narrowRow"), QLatin1String("rowHint"))->isVisible());
    EXPECT_TRUE(itemIn(item("wideRow"), QLatin1String("rowHint"))->isVisible());
    EXPECT_EQ(item("narrowRow")->height(), 20 + 36);
}

TEST_F(DesignWindowTest, RollingTextRollsOnlyWhatChanged)
{
    ASSERT_TRUE(show("RollingText { text: \"1:00\" }"));
    auto* text = qobject_cast<RollingText*>(root.get());
    ASSERT_TRUE(text);
    auto rolling = [&] {
        QList<bool> moving;
        for (int i = 0; i < text->text().size(); ++i)
            moving.append(text->isRolling(i));
        return moving;
    };
    EXPECT_EQ(rolling(), QList<bool>({false, false, false, false})); // shown, not rolled in
    root->setProperty("text", QStringLiteral("1:00"));
    EXPECT_EQ(rolling(), QList<bool>({false, false, false, false}));
    root->setProperty("text", QStringLiteral("1:05"));
    EXPECT_EQ(rolling(), QList<bool>({false, false, false, true}));
    root->setProperty("text", QStringLiteral("10:05")); // a longer text appears whole
    EXPECT_EQ(rolling(), QList<bool>({false, false, false, false, false}));

    desktop.setAnimationsEnabled(false); // reduced motion: changes jump
    QCoreApplication::processEvents();
    root->setProperty("text", QStringLiteral("20:05"));
    EXPECT_EQ(rolling().first(), false);
}

// The rolling text at rest is sized and drawn as a row of Texts, one per
// character, in the card's monospace and the reports' proportional font; it reads
// as its text.
TEST_F(DesignWindowTest, RollingTextLooksAndReadsAsItsCharactersInTexts)
{
    const struct
    {
        const char* text;
        const char* font;
    } cases[] = {
        {"0:00:07", "font.family: Typography.monoFamily; font.pixelSize: 20; font.weight: Font.DemiBold"},
        {"12:41:59", "font.family: Typography.monoFamily; font.pixelSize: 13; font.weight: Font.DemiBold"},
        {"1h 17m", "font.pixelSize: 13; font.weight: Font.DemiBold"},
        {"7:11", "font: Typography.font(Typo.PageTitle)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QByteArray qml = QStringLiteral(R"(
            Rectangle {
                id: box
                color: "#f4f4f4"
                RollingText { objectName: "rolling"; x: 20; y: 20; text: "%1"; color: "#223344"; %2 }
                Row {
                    objectName: "texts"; x: 20; y: 80
                    Repeater {
                        model: "%1".length
                        Text { required property int index; text: "%1".charAt(index); color: "#223344"; %2 }
                    }
                }
                FontMetrics { id: metrics; objectName: "metrics"; %2 }
                property real textsHeight: metrics.height
            })")
                                   .arg(QLatin1String(c.text), QLatin1String(c.font))
                                   .toUtf8();
        ASSERT_TRUE(show(qml.constData(), {400, 160}));
        QQuickItem* rolling = item("rolling");
        QQuickItem* texts = item("texts");
        EXPECT_EQ(rolling->implicitWidth(), texts->implicitWidth());
        EXPECT_EQ(rolling->implicitHeight(), root->property("textsHeight").toReal());
        EXPECT_EQ(QQmlProperty(rolling, QStringLiteral("Accessible.name"), qmlContext(rolling)).read().toString(),
                  QLatin1String(c.text));
        EXPECT_EQ(QQmlProperty(rolling, QStringLiteral("Accessible.role"), qmlContext(rolling)).read().toInt(),
                  int(QAccessible::StaticText));

        const QImage shot = grabOnceDrawnAt({1, 1});
        const QSize size(qCeil(rolling->width()), qCeil(rolling->height()));
        const QImage drawn = shot.copy(QRect(QPoint(20, 20), size));
        const QImage expected = shot.copy(QRect(QPoint(20, 80), size));
        int worst = 0, inked = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                worst = std::max(worst, channelDifference(a, b));
                inked += qGray(b) < 128 ? 1 : 0;
            }
        EXPECT_GT(inked, 10) << "the texts drew nothing to compare with";
        // the software renderer draws both with its own painter (elsewhere a Text's
        // glyphs come from a distance field)
        if (window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
            EXPECT_LE(worst, 2);
        root.reset();
    }
}

// A roll draws the old character leaving and the new one coming on the window's
// frames, and ends at rest without the item being told: drawn again from the
// item, the last frame stays as it was. While it rolls, the character is as wide
// as the wider of the two.
TEST_F(DesignWindowTest, RollingTextRollsOnTheWindowsFramesAndEndsAtRest)
{
    const struct
    {
        const char* name;
        const char* font;
        QString from, to;
    } cases[] = {
        {"a monospace digit", "font.family: Typography.monoFamily; font.pixelSize: 20", QStringLiteral("8"),
         QStringLiteral("9")},
        {"a wide letter to a narrow one", "font.pixelSize: 20", QStringLiteral("m"), QStringLiteral("i")},
    };
    const auto darkest = [](const QImage& image) {
        int dark = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark = std::min(dark, qGray(image.pixel(x, y)));
        return dark;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray qml = QStringLiteral(R"(
            Rectangle {
                id: box
                color: "#f4f4f4"
                RollingText { objectName: "rolling"; x: 20; y: 20; text: "%1"; color: "black"; %2 }
            })")
                                   .arg(c.from, QLatin1String(c.font))
                                   .toUtf8();
        ASSERT_TRUE(show(qml.constData(), {200, 80}));
        auto* text = qobject_cast<RollingText*>(item("rolling"));
        const qreal fromWidth = text->implicitWidth();
        const QRect area(20, 20, qCeil(fromWidth), qCeil(text->implicitHeight()));
        const auto grab = [&] { return window.grabWindow().convertToFormat(QImage::Format_RGB32).copy(area); };
        const QImage before = grabOnceDrawnAt({1, 1}).copy(area);

        text->setText(c.to);
        ASSERT_TRUE(text->isRolling(0));
        EXPECT_EQ(text->implicitWidth(), fromWidth); // the wider of the two while it rolls
        // midway both characters are faded: the faintest frame of the roll
        QImage midway;
        ASSERT_TRUE(processEventsUntil([&] {
            const QImage now = grab();
            if (text->isRolling(0) && now != before && (midway.isNull() || darkest(now) > darkest(midway)))
                midway = now;
            return !text->isRolling(0);
        }));
        ASSERT_FALSE(midway.isNull()) << "no frame showed the roll";
        const QImage after = grab();
        EXPECT_NE(before, after);
        EXPECT_LT(darkest(after), 60);
        EXPECT_GT(darkest(midway), darkest(after) + 40);
        text->update();
        EXPECT_EQ(grab(), after);
        root.reset();
    }
}

// A text that grows or shrinks by a character is drawn where its item lies,
// however it was placed, not at the window's corner.
TEST_F(DesignWindowTest, RollingTextStaysInItsItemWhenItsLengthChanges)
{
    ASSERT_TRUE(show(R"(
        Rectangle {
            id: box
            color: "white"
            Item {
                x: 150; y: 90
                RollingText { objectName: "rolling"; x: 40; y: 30; text: "9m 59s"; color: "black" }
            }
        })",
                     {400, 200}));
    auto* text = qobject_cast<RollingText*>(item("rolling"));
    ASSERT_TRUE(text);
    desktop.setAnimationsEnabled(false); // each change shows at once
    QCoreApplication::processEvents();
    for (const char* shown : {"10m 0s", "335h 21m", "1m", "12h 5m 7s"}) {
        SCOPED_TRACE(shown);
        text->setText(QString::fromLatin1(shown));
        const QRect inside = sceneRect(text).toAlignedRect();
        QImage shot;
        int inked = 0, strays = 0;
        ASSERT_TRUE(processEventsUntil([&] {
            shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
            inked = strays = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (qGray(shot.pixel(x, y)) < 160)
                        ++(inside.contains(x, y) ? inked : strays);
            return inked + strays > 20 && qAbs(text->width() - text->implicitWidth()) < 0.5;
        }));
        EXPECT_GT(inked, 20);
        EXPECT_EQ(strays, 0) << "ink outside the item";
    }
}

TEST_F(DesignWindowTest, ClicksPassThroughTheRingAndTheGlow)
{
    ASSERT_TRUE(show(R"(
        Item {
            id: box
            property int clicks: 0
            MouseArea { anchors.fill: parent; onClicked: box.clicks++ }
            RunningRing { anchors.fill: parent; anchors.margins: 20 }
            HeroGlow { anchors.centerIn: parent }
        })",
                     {400, 300}));
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(200, 150)); // glow
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(21, 150));  // the ring's line
    EXPECT_EQ(root->property("clicks").toInt(), 2);
}

// Decorations tick only while they can be seen: not hidden, not in a minimised
// window.
TEST_F(DesignWindowTest, DecorationsRestWhileHiddenOrMinimised)
{
    ASSERT_TRUE(show(R"(
        Item {
            id: box
            AuroraBackground { objectName: "aurora"; anchors.fill: parent }
            HeroGlow { objectName: "glow" }
            RunningRing { objectName: "ring"; width: 100; height: 40 }
        })",
                     {400, 300}));
    QList<Pacer*> pacers;
    for (const char* name : {"aurora", "glow", "ring"})
        pacers.append(item(name)->findChild<Pacer*>());
    auto ticking = [&] {
        QList<bool> result;
        for (Pacer* pacer : pacers)
            result.append(pacer->ticking());
        return result;
    };
    EXPECT_EQ(ticking(), QList<bool>({true, true, true}));
    item("glow")->setVisible(false);
    EXPECT_EQ(ticking(), QList<bool>({true, false, true}));
    root->setVisible(false); // a hidden parent hides them all
    EXPECT_EQ(ticking(), QList<bool>({false, false, false}));
    root->setVisible(true);
    item("glow")->setVisible(true);

    // The window system answers in its own time.
    window.showMinimized();
    processEventsUntil([&] { return window.visibility() == QWindow::Minimized; }, std::chrono::seconds(2));
    if (window.visibility() != QWindow::Minimized)
        GTEST_SKIP() << "this platform keeps no minimised state";
    EXPECT_TRUE(processEventsUntil([&] { return ticking() == QList<bool>({false, false, false}); }));
    window.showNormal();
    EXPECT_TRUE(processEventsUntil([&] { return ticking() == QList<bool>({true, true, true}); }));
}

// The running card shows the ring and the pulse dot together: at one rate their
// ticks share the window's frames.
TEST_F(DesignWindowTest, RunningRingAndPulseDotTickTogether)
{
    ASSERT_TRUE(show(R"(
        Item {
            id: box
            RunningRing { objectName: "ring"; width: 100; height: 40 }
            PulseDot { objectName: "dot" }
        })",
                     {400, 300}));
    auto* ring = item("ring")->findChild<Pacer*>();
    auto* dot = item("dot")->findChild<Pacer*>();
    ASSERT_TRUE(ring && dot);
    EXPECT_TRUE(ring->ticking());
    EXPECT_TRUE(dot->ticking());
    EXPECT_EQ(ring->tickInterval(), dot->tickInterval());
}

// A focused field's caret blinks in the frames the running card's ring and dot
// draw anyway: it begins no frame of its own.
TEST_F(DesignWindowTest, TheCaretBlinksInTheDecorationsFrames)
{
    ASSERT_TRUE(show(R"(
        Item {
            id: box
            RunningRing { objectName: "ring"; x: 20; y: 20; width: 200; height: 60 }
            PulseDot { objectName: "dot"; x: 300; y: 40 }
            InputField { objectName: "field"; x: 20; y: 120; width: 300 }
        })",
                     {400, 200}));
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QMetaObject::invokeMethod(item("field"), "forceFieldFocus");
    QQuickItem* caret = item("caret");
    ASSERT_TRUE(caret);
    ASSERT_TRUE(processEventsUntil([&] { return caret->isVisible(); }));
    auto* ring = item("ring")->findChild<Pacer*>();
    FramesOfTheirOwn frames(window, {ring, item("dot")->findChild<Pacer*>()});
    int ticks = 0, turns = 0;
    QObject::connect(ring, &Pacer::valueChanged, [&] { ++ticks; });
    QObject::connect(caret, &QQuickItem::visibleChanged, [&] {
        ++turns;
        frames.changed();
    });
    ASSERT_TRUE(processEventsUntil([&] { return ticks > 0; }));
    frames.restart();
    turns = 0;
    // a caret that blinks on a clock of its own begins a frame at each of its turns
    ASSERT_TRUE(processEventsUntil([&] { return turns >= 4; }));
    EXPECT_EQ(frames.own, QStringList()) << turns << " turns in " << frames.frames << " frames";
}

// Texts that follow the clock change on whole seconds, in the frame the running
// card's ring and dot draw anyway, and add none of their own: a rolling digit
// steps on the decorations' ticks (not at the animation driver's 60 a second),
// and a text whose width changes moves its neighbours at once rather than in a
// layout pass as the frame begins, which would ask for a second frame.
TEST_F(DesignWindowTest, TextsFollowingTheClockDrawInTheDecorationsFrames)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* property;
        QStringList values;
    } cases[] = {
        {"rolling time",
         "RollingText { text: \"0:00\"; font.family: Typography.monoFamily }",
         "text",
         {QStringLiteral("0:01"), QStringLiteral("0:02"), QStringLiteral("0:03")}},
        {"day ended",
         "BoundaryLabel { width: 300; title: \"Day ended\"; time: \"9:05:10 AM\" }",
         "time",
         {QStringLiteral("9:05:11 AM"), QStringLiteral("9:05:48 AM"), QStringLiteral("9:05:11 AM")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray qml = QByteArray(R"(
        Item {
            id: box
            RunningRing { objectName: "ring"; x: 20; y: 20; width: 200; height: 60 }
            PulseDot { objectName: "dot"; x: 300; y: 40 }
            Item { objectName: "text"; x: 40; y: 40; width: 300; height: 40; children: [)")
                               + c.text + "] }\n}";
        ASSERT_TRUE(show(qml.constData(), {400, 120}));
        auto* ring = item("ring")->findChild<Pacer*>();
        QQuickItem* text = item("text")->childItems().first();
        FramesOfTheirOwn frames(window, {ring, item("dot")->findChild<Pacer*>()});
        int ticks = 0, changes = 0;
        // the text changes on a tick, as the app's texts change on whole seconds
        auto onTick = QObject::connect(ring, &Pacer::valueChanged, [&] {
            if (++ticks % 10 == 1 && changes < c.values.size())
                text->setProperty(c.property, c.values[changes++]);
        });
        ASSERT_TRUE(processEventsUntil([&] { return changes > 0; }));
        frames.restart();
        ticks = 0;
        ASSERT_TRUE(processEventsUntil([&] { return changes == c.values.size() && ticks % 10 == 0; }));
        EXPECT_EQ(frames.own, QStringList()) << changes << " changes in " << frames.frames << " frames";
        QObject::disconnect(onTick);
    }
}

// The sign-in gate's glow steps in the frames in which its aurora repaints the
// window anyway, never in frames of its own.
TEST_F(DesignWindowTest, TheGlowStepsInTheAurorasFrames)
{
    ASSERT_TRUE(show(R"(
        Item {
            id: box
            AuroraBackground { objectName: "aurora"; anchors.fill: parent }
            HeroGlow { anchors.centerIn: parent }
        })",
                     {400, 300}));
    auto* aurora = item("aurora")->findChild<Pacer*>();
    FramesOfTheirOwn frames(window, {aurora});
    int steps = 0;
    QObject::connect(aurora, &Pacer::valueChanged, [&] { ++steps; });
    ASSERT_TRUE(processEventsUntil([&] { return steps > 0; }));
    frames.restart();
    steps = 0;
    ASSERT_TRUE(processEventsUntil([&] { return steps >= 3; }));
    EXPECT_EQ(frames.own, QStringList()) << steps << " steps in " << frames.frames << " frames";
}

// The ring breathes and the halo pulses in their nodes, as each frame is drawn:
// frames apart differ while their items say nothing changed.
TEST_F(DesignWindowTest, TheRingAndTheHaloMoveWithoutTouchingTheirItems)
{
    ASSERT_TRUE(show(R"(
        Rectangle {
            id: box
            color: "white"
            RunningRing { objectName: "ring"; x: 20; y: 20; width: 200; height: 60 }
            PulseDot { objectName: "dot"; x: 300; y: 40 }
        })",
                     {400, 120}));
    QQuickItem* halo = item("halo");
    ASSERT_TRUE(halo);
    // the glow and the line are one outline
    const QList<QQuickItem*> outlines = item("ring")->childItems();
    ASSERT_EQ(outlines.size(), 1);
    QQuickItem* outline = outlines.first();
    QSignalSpy haloChanges(halo, SIGNAL(changed()));
    QSignalSpy outlineChanges(outline, SIGNAL(changed()));

    const auto ring = [](const QImage& shot) { return QColor(shot.pixel(21, 50)).blue(); }; // on the left line
    const auto haloPixels = [](const QImage& shot) { return shot.copy(300, 40, 16, 16); };
    const QImage first = window.grabWindow();
    QImage later;
    bool ringMoved = false, haloMoved = false;
    processEventsUntil([&] {
        later = window.grabWindow();
        ringMoved = ringMoved || ring(later) != ring(first);
        haloMoved = haloMoved || haloPixels(later) != haloPixels(first);
        return ringMoved && haloMoved;
    });
    EXPECT_TRUE(ringMoved);
    EXPECT_TRUE(haloMoved);
    EXPECT_EQ(haloChanges.count() + outlineChanges.count(), 0);
    for (QQuickItem* still : {outline, halo}) {
        EXPECT_EQ(still->opacity(), 1);
        EXPECT_EQ(still->scale(), 1);
    }
}

// Cards move into a list from the top and fade in.
TEST_F(DesignWindowTest, CardInsertTransitionRunsToItsEnd)
{
    ASSERT_TRUE(show(R"(
        ListView {
            id: list
            model: ListModel { id: cards }
            spacing: 8
            add: CardInsertTransition {}
            delegate: Rectangle { width: list.width; height: 40; color: "white" }
            function addCard() { cards.insert(0, {}) }
        })",
                     {400, 300}));
    QMetaObject::invokeMethod(root.get(), "addCard");
    auto* list = root.get();
    QQuickItem* card = nullptr;
    qreal highest = 0;
    ASSERT_TRUE(processEventsUntil([&] {
        const auto items = list->property("contentItem").value<QQuickItem*>()->childItems();
        card = items.isEmpty() ? nullptr : items.first();
        if (card)
            highest = std::min(highest, card->y());
        return card && card->opacity() == 1;
    }));
    EXPECT_LT(highest, 0); // it came down from above
    EXPECT_EQ(card->y(), 0);
}

// How far the window's right half (from x = 300) is from its left half, pixel
// by pixel: the largest difference of a channel, where, and how many pixels
// differ visibly.
struct HalvesDifference
{
    int worst = 0;
    QPoint at;
    int visible = 0;
};

HalvesDifference compareHalves(const QImage& shot)
{
    HalvesDifference out;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < 300; ++x) {
            const QRgb a = shot.pixel(x, y);
            const QRgb b = shot.pixel(x + 300, y);
            const int d = channelDifference(a, b);
            if (d > out.worst) {
                out.worst = d;
                out.at = {x, y};
            }
            out.visible += std::abs(qGray(a) - qGray(b)) > 6 ? 1 : 0;
        }
    }
    return out;
}

// A shadow is drawn once as a small picture stretched along the shape's edges; it
// looks as the same shadow worked out at every pixel of the whole shape would.
TEST_F(DesignWindowTest, ShadowsLookLikeTheShadowDrawnWhole)
{
    struct Case
    {
        qreal radius, blur, offsetY, strength;
        const char* color;
    };
    const Case cases[] = {
        {14, 6, 4, 0.6, "black"},    // a card's soft shadow, darkened to show any step
        {14, 1, 1, 0.5, "black"},    // its contact line
        {14, 24, 8, 0.5, "#3b7dd8"}, // the running glow
        {8, 0, 0, 0.4, "black"},     // no blur: the shape itself
        {30, 16, 4, 0.5, "black"},   // a radius larger than the blur
    };
    for (const Case& c : cases) {
        const QByteArray qml = QStringLiteral(R"(
            Rectangle {
                id: box
                color: "white"
                SoftShadow {
                    x: 40; y: 40; width: 200; height: 90
                    radius: %1; far.blur: %2; far.offsetY: %3; far.strength: %4; color: "%5"
                }
            })")
                                   .arg(c.radius)
                                   .arg(c.blur)
                                   .arg(c.offsetY)
                                   .arg(c.strength)
                                   .arg(QLatin1String(c.color))
                                   .toUtf8();
        ASSERT_TRUE(show(qml.constData(), {600, 200}));
        QImage shot = grabOnceDrawnAt({140, 85 + int(c.offsetY)});
        // the right half: the same shadow worked out pixel by pixel over the whole shape
        const QColor tint(QLatin1String(c.color));
        // placed as the shadow's picture is, on whole pixels
        const qreal reach = c.blur / 2;
        const auto pixel = [](qreal v) { return std::floor(v + 0.5); };
        const QRectF shape(QPointF(pixel(340 - reach) + reach, pixel(40 + c.offsetY - reach) + reach),
                           QPointF(pixel(540 + reach) - reach, pixel(130 + c.offsetY + reach) - reach));
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 300; x < 600; ++x) {
                const qreal a = SoftShadow::opacityAt(c.blur, c.strength, 1,
                                                      SoftShadow::outside(shape, c.radius, QPointF(x + 0.5, y + 0.5)));
                const auto mix = [a](int v) { return int(std::lround(255 * (1 - a) + v * a)); };
                shot.setPixel(x, y, qRgb(mix(tint.red()), mix(tint.green()), mix(tint.blue())));
            }
        const HalvesDifference d = compareHalves(shot);
        // antialiased corners and half-pixel edges may round differently by a little
        EXPECT_LE(d.worst, 32) << "radius " << c.radius << " blur " << c.blur << " at " << d.at.x() << "," << d.at.y();
        EXPECT_LT(d.visible, 200) << "radius " << c.radius << " blur " << c.blur;
        root.reset();
    }
}

// A glow of another colour in a shadow's picture looks as its own shadow beneath
// the others would: a running card's glow under the card's shadows.
TEST_F(DesignWindowTest, AGlowInTheShadowsPictureLooksAsAShadowBeneath)
{
    struct Case
    {
        const char* name;
        qreal glowStrength, nearStrength;
    };
    for (const Case c :
         {Case{"glow", 0.5, 0}, Case{"glow and near shadow", 0.5, 0.4}, Case{"faint glow", 0.18, 0.06}}) {
        const QByteArray qml = QStringLiteral(R"(
            Rectangle {
                id: box
                color: "white"
                SoftShadow {
                    x: 40; y: 40; width: 200; height: 90; radius: 14
                    far.blur: 6; far.offsetY: 4; far.strength: 0.6
                    near.blur: 1; near.offsetY: 1; near.strength: %2
                    glow.color: "#3b7dd8"; glow.blur: 24; glow.offsetY: 8; glow.strength: %1
                }
                SoftShadow {
                    x: 340; y: 40; width: 200; height: 90; radius: 14
                    far.blur: 24; far.offsetY: 8; far.strength: %1; color: "#3b7dd8"
                }
                SoftShadow {
                    x: 340; y: 40; width: 200; height: 90; radius: 14
                    far.blur: 6; far.offsetY: 4; far.strength: 0.6
                    near.blur: 1; near.offsetY: 1; near.strength: %2
                }
            })")
                                   .arg(c.glowStrength)
                                   .arg(c.nearStrength)
                                   .toUtf8();
        ASSERT_TRUE(show(qml.constData(), {600, 200}));
        const HalvesDifference d = compareHalves(grabOnceDrawnAt({140, 135}));
        // the glow lies on the shadows' whole pixels, which may be half a pixel from
        // where a picture of its own would lie
        EXPECT_LE(d.worst, 4) << c.name << " at " << d.at.x() << "," << d.at.y();
        root.reset();
    }
}

// A card drawn as one item looks as the layers it stands for, each an item of its
// own: the shadows, the paper, the sheen, the running card's accent and glow, the
// lift and the tint under the pointer, and the outline.
TEST_F(DesignWindowTest, ACardsBackdropLooksAsItsLayers)
{
    struct Case
    {
        const char* name;
        bool running, hovered, sheen;
    };
    const Case cases[] = {{"at rest", false, false, true},
                          {"running", true, false, true},
                          {"under the pointer", false, true, false},
                          {"running under the pointer", true, true, true}};
    for (const char* mode : {"light", "dark"}) {
        theme.setMode(QString::fromLatin1(mode));
        for (const Case& c : cases) {
            const QByteArray qml =
                QStringLiteral(R"(
                Rectangle {
                    id: box
                    readonly property pendroColors tc: Theme.colors
                    readonly property color accent: tc.accent
                    readonly property bool dark: tc.isDark
                    readonly property real sheenAlpha: %3 ? (dark ? 0.04 : 0.55) : 0
                    color: tc.canvas
                    CardBackdrop {
                        x: 40; y: 40; width: 200; height: 90
                        stroke: box.tc.hairline
                        running: %1 ? 1 : 0
                        hovered: %2 ? 1 : 0
                        sheen: %3
                    }
                    Item {
                        x: 340; y: 40; width: 200; height: 90
                        SoftShadow {
                            anchors.fill: parent; radius: 14; visible: %2
                            far { blur: 14; offsetY: 6; strength: box.dark ? 0.35 : 0.08 }
                        }
                        SoftShadow {
                            anchors.fill: parent; radius: 14
                            far { blur: box.dark ? 5 : 6; offsetY: 4; strength: box.dark ? 0.3 : 0.05 }
                            near { blur: 1; offsetY: 1; strength: box.dark ? 0.4 : 0.06 }
                            glow { color: box.accent; blur: 24; offsetY: 8; strength: %1 ? (box.dark ? 0.25 : 0.18) : 0 }
                        }
                        Rectangle { anchors.fill: parent; radius: 14; color: box.tc.paper; antialiasing: true }
                        Rectangle {
                            id: sheenLayer
                            visible: %3 && !%1
                            width: parent.width; height: parent.height / 2 + 14; radius: 14
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.rgba(1, 1, 1, box.sheenAlpha) }
                                GradientStop { position: 45 / sheenLayer.height; color: Qt.rgba(1, 1, 1, 0) }
                            }
                        }
                        DiagonalGradient {
                            anchors.fill: parent; radius: 14; visible: %1
                            from: Qt.rgba(box.accent.r, box.accent.g, box.accent.b, box.dark ? 0.22 : 0.14)
                            to: Qt.rgba(box.accent.r, box.accent.g, box.accent.b, box.dark ? 0.05 : 0.03)
                            sheen: Qt.rgba(1, 1, 1, box.sheenAlpha)
                            border: Qt.rgba(box.accent.r, box.accent.g, box.accent.b, 0.6)
                        }
                        Rectangle {
                            anchors.fill: parent; radius: 14; visible: %2
                            color: box.dark ? Qt.rgba(1, 1, 1, 5 / 255) : Qt.rgba(0, 0, 0, 5 / 255)
                        }
                        Rectangle {
                            anchors.fill: parent; radius: 14; visible: !%1
                            color: "transparent"; antialiasing: true
                            border.width: 1
                            border.color: %2 ? Qt.rgba(box.accent.r, box.accent.g, box.accent.b, 0.22) : box.tc.hairline
                        }
                    }
                })")
                    .arg(c.running ? u"true" : u"false", c.hovered ? u"true" : u"false", c.sheen ? u"true" : u"false")
                    .toUtf8();
            ASSERT_TRUE(show(qml.constData(), {600, 200}));
            const HalvesDifference d = compareHalves(grabOnceDrawnAt({20, 20}));
            // antialiased corners may round differently by a little
            EXPECT_LE(d.worst, 24) << mode << ", " << c.name << " at " << d.at.x() << "," << d.at.y();
            EXPECT_LT(d.visible, 100) << mode << ", " << c.name;
            root.reset();
        }
    }
    theme.setMode(QStringLiteral("light"));
}

// The running ring's line and glow are drawn once and shown along the edges; they
// look as the bordered rounded rectangles they stand for.
// A card's backdrop takes the colours of the theme where it lies, without being
// handed it, and repaints when the theme turns from light to dark and back. Where
// no theme lies above it, made in QML or outside it, it draws in the light set.
TEST_F(DesignWindowTest, ACardsBackdropFollowsItsThemeAndDrawsWithoutOne)
{
    theme.setMode(QStringLiteral("light"));
    ASSERT_TRUE(show(R"(
        Rectangle {
            color: Theme.colors.canvas
            CardBackdrop { objectName: "card"; x: 40; y: 40; width: 200; height: 90; running: 1 }
        })",
                     {300, 200}));
    const QColor light = grabOnceDrawnAt({140, 85}).pixelColor(140, 85);
    EXPECT_GT(light.lightness(), 200);
    for (const char* mode : {"dark", "light"}) {
        theme.setMode(QString::fromLatin1(mode));
        const bool dark = theme.colors().isDark;
        EXPECT_TRUE(processEventsUntil([&] {
            const QImage shot = window.grabWindow();
            return !shot.isNull() && (shot.pixelColor(140, 85).lightness() < 80) == dark
                   && (dark || shot.pixelColor(140, 85) == light);
        })) << mode;
        EXPECT_EQ(item("card")->property("shownStroke").value<QColor>().rgb(), theme.colors().accent.rgb()) << mode;
    }
    root.reset();

    QQuickWindow bare;
    bare.setColor(Qt::black);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Pendro\n"
                      "CardBackdrop { x: 40; y: 40; width: 200; height: 90; running: 1 }",
                      QUrl(QStringLiteral("qrc:/DesignLayoutTest.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QQuickItem> fromQml(qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(bare.contentItem())}})));
    CardBackdrop fromCode(bare.contentItem());
    fromCode.setPosition({40, 150});
    fromCode.setSize({200, 90});
    fromCode.setHovered(1);
    ASSERT_NO_FATAL_FAILURE(showExposed(bare, {300, 300}));
    for (const int y : {85, 195}) {
        EXPECT_TRUE(processEventsUntil([&] {
            const QImage shot = bare.grabWindow();
            return !shot.isNull() && shot.pixelColor(140, y).lightness() > 200;
        })) << "at "
            << y;
    }
    EXPECT_EQ(fromCode.shownStroke().rgb(), PendroColors::light().accent.rgb());
}

TEST_F(DesignWindowTest, RingOutlinesLookLikeTheirRectangles)
{
    struct Case
    {
        qreal radius;
        bool glow;
        bool line; // a glow's line, at its own opacity, over it
    };
    for (const Case c : {Case{14, false, false}, Case{14, true, false}, Case{4, true, false}, Case{30, false, false},
                         Case{14, true, true}, Case{4, true, true}}) {
        const QByteArray qml = QStringLiteral(R"(
            Rectangle {
                id: box
                readonly property color tint: "#3b7dd8"
                color: "white"
                RingOutline {
                    x: 40; y: 40; width: 200; height: 90; radius: %1; color: box.tint; glow: %2
                    line: %3; restOpacity: %2 ? 0.6 : 1; lineRestOpacity: 0.45
                }
                Item {
                    id: drawn
                    x: 340; y: 40; width: 200; height: 90
                    // the glow: under the line at 0.5, then a ring a point wide for
                    // each point out, fading as a raised cosine to nothing 12 out
                    Repeater {
                        model: %2 ? 13 : 0
                        Rectangle {
                            required property int index
                            readonly property real grow: index
                            readonly property real strength: index === 0 ? 0.5
                                : 0.5 * (0.5 + 0.5 * Math.cos(Math.PI * (index - 0.5) / 12))
                            x: -grow; y: -grow
                            width: drawn.width + 2 * grow; height: drawn.height + 2 * grow
                            radius: %1 + grow
                            color: "transparent"
                            border.width: index === 0 ? 2 : 1
                            border.color: Qt.rgba(box.tint.r, box.tint.g, box.tint.b, strength)
                            antialiasing: true
                            opacity: 0.6
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        visible: !%2 || %3
                        opacity: %2 ? 0.45 : 1
                        radius: %1
                        color: "transparent"
                        border.width: 2
                        border.color: box.tint
                        antialiasing: true
                    }
                }
            })")
                                   .arg(c.radius)
                                   .arg(c.glow ? u"true" : u"false")
                                   .arg(c.line ? u"true" : u"false")
                                   .toUtf8();
        ASSERT_TRUE(show(qml.constData(), {600, 200}));
        const HalvesDifference d = compareHalves(grabOnceDrawnAt({140, c.glow ? 37 : 40}));
        EXPECT_LE(d.worst, 48) << "radius " << c.radius << " glow " << c.glow << " line " << c.line << " at "
                               << d.at.x() << "," << d.at.y();
        EXPECT_LT(d.visible, 200) << "radius " << c.radius << " glow " << c.glow << " line " << c.line;
        root.reset();
    }
}

// The running card as the day page draws it (its backdrop, the accent bar and the
// ring at its brightest) falls smoothly into the canvas around it: along a line
// out from its side and one down from its bottom, no band. Its picture is kept.
TEST_F(DesignWindowTest, ARunningCardsGlowFallsWithoutBands)
{
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const char* mode : {"light", "dark"}) {
        SCOPED_TRACE(mode);
        theme.setMode(QString::fromLatin1(mode));
        ASSERT_TRUE(show(R"(
            Rectangle {
                color: Theme.colors.canvas
                Item {
                    x: 60; y: 50; width: 320; height: 90
                    CardSurface { anchors.fill: parent; stroke: Theme.colors.hairline; running: 1; sheen: true }
                    Rectangle { x: 6; y: 12; width: 4; height: parent.height - 24; radius: 2; color: Theme.colors.accent }
                    RingOutline {
                        anchors.fill: parent; radius: 14; color: Theme.colors.accent
                        glow: true; line: true; restOpacity: 0.6; lineRestOpacity: 1
                    }
                }
            })",
                         {440, 200}));
        const QImage shot = grabOnceDrawnAt({220, 95});
        const qreal scale = window.effectiveDevicePixelRatio();
        const bool software = window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software;
        EXPECT_TRUE(shot.save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/running-card-%1-%2@%3x.png")
                                  .arg(QLatin1String(mode), software ? u"software" : u"opengl")
                                  .arg(scale)));
        const QRgb canvas = theme.colors().canvas.rgb();
        const int at = qRound(scale);
        // from just past the ring's line: 3 points out from the side, 3 below the bottom
        const struct
        {
            const char* name;
            QPoint from, step;
        } lines[] = {{"the side", QPoint(383, 95) * at, {1, 0}}, {"the bottom", QPoint(220, 143) * at, {0, 1}}};
        for (const auto& line : lines) {
            const std::vector<int> fall = fallAlong(shot, line.from, line.step, 40 * at, canvas);
            EXPECT_GT(fall.front(), 30) << line.name << ": a glow to fall from";
            EXPECT_LE(fall.back(), 3) << line.name << ": the canvas at its end";
            const Band band = bandIn(fall, 3 * at, 4);
            EXPECT_EQ(band.at, -1) << line.name << ": a step of " << band.step << " where " << band.around
                                   << " around it, " << band.at << " pixels out";
        }
        root.reset();
    }
}

// A shadow's pieces meet without a seam wherever the shadow lies: off whole pixels,
// and scaled as a card under the pointer is (where the software renderer left a
// line of the canvas between a corner and a side). Along each row and column of the
// window no pixel stands out from two neighbours that agree.
TEST_F(DesignWindowTest, AShadowShowsNoSeamOffWholePixelsOrScaled)
{
    ASSERT_TRUE(show(R"(
        Rectangle {
            color: "white"
            component Lifted: SoftShadow {
                width: 160; height: 70; radius: 14
                far { blur: 24; offsetY: 8; strength: 0.6 }
                near { blur: 1; offsetY: 1; strength: 0.4 }
            }
            Lifted { x: 40.5; y: 40.5 }
            Lifted { x: 260; y: 40; transform: Scale { origin.x: 80; origin.y: 35; xScale: 1.006; yScale: 1.006 } }
            Lifted { x: 40; y: 180; transform: [ Translate { y: -2 }, Scale { origin.x: 80; origin.y: 35; xScale: 1.006; yScale: 1.006 } ] }
            Lifted { x: 260.3; y: 180.7; transform: Scale { origin.x: 80; origin.y: 35; xScale: 0.97; yScale: 0.97 } }
        })",
                     {480, 320}));
    const QImage shot = grabOnceDrawnAt({120, 75});
    const auto standsOut = [&](QPoint before, QPoint at, QPoint after) {
        const QRgb a = shot.pixel(before), b = shot.pixel(at), c = shot.pixel(after);
        return channelDifference(a, c) <= 2 && std::min(channelDifference(a, b), channelDifference(b, c)) >= 6;
    };
    QList<QPoint> seams;
    for (int y = 1; y < shot.height() - 1; ++y) {
        for (int x = 1; x < shot.width() - 1; ++x) {
            if (standsOut({x - 1, y}, {x, y}, {x + 1, y}) || standsOut({x, y - 1}, {x, y}, {x, y + 1}))
                seams.append({x, y});
        }
    }
    EXPECT_TRUE(seams.isEmpty()) << seams.size() << " pixels, the first at " << seams.value(0).x() << ","
                                 << seams.value(0).y();
}

// A card's content is cut at its rounded corners: what reaches into a corner shows
// the colour the card lies on outside the arc. Content clear of the corners is
// neither clipped nor masked.
TEST_F(DesignWindowTest, CardContentStaysInsideTheRoundedCorners)
{
    ASSERT_TRUE(show(R"(
        Rectangle {
            id: box
            color: Theme.colors.canvas
            CardSurface {
                objectName: "reaching"
                x: 40; y: 40; width: 200; height: 120
                Rectangle { x: -10; y: -10; width: 220; height: 140; color: "#ff0000" }
            }
            CardSurface {
                objectName: "clear"
                x: 300; y: 40; width: 200; height: 120
                Rectangle { x: 20; y: 20; width: 160; height: 80; color: "#ff0000" }
            }
        })",
                     {600, 200}));
    const QImage shot = grabOnceDrawnAt({140, 100});
    const auto red = [&](QPoint at) {
        const QRgb p = shot.pixel(at);
        return qRed(p) - qGreen(p) > 60;
    };
    // the corners of the 200 by 120 card at (40, 40), radius 14
    struct Corner
    {
        QPoint outside; // past the arc, inside the card's rectangle
        QPoint inside;  // within the arc
    };
    const Corner corners[] = {
        {{41, 41}, {47, 47}},
        {{238, 41}, {232, 47}},
        {{41, 158}, {47, 152}},
        {{238, 158}, {232, 152}},
    };
    for (const Corner& c : corners) {
        SCOPED_TRACE(std::to_string(c.outside.x()) + "," + std::to_string(c.outside.y()));
        EXPECT_FALSE(red(c.outside));
        for (const QPoint step : {QPoint(1, 0), QPoint(0, 1)}) {
            const QPoint towards = c.inside - c.outside;
            EXPECT_FALSE(red(c.outside + QPoint(step.x() * towards.x() / 6, step.y() * towards.y() / 6)));
        }
        EXPECT_TRUE(red(c.inside));
    }
    // past the edges too, and the middle of each edge is filled to the edge
    for (const QPoint past : {QPoint(35, 100), QPoint(244, 100), QPoint(140, 35)})
        EXPECT_FALSE(red(past)) << past.x() << "," << past.y();
    for (const QPoint edge : {QPoint(40, 100), QPoint(239, 100), QPoint(140, 40), QPoint(140, 159)})
        EXPECT_TRUE(red(edge)) << edge.x() << "," << edge.y();

    QQuickItem* reaching = item("reaching");
    EXPECT_TRUE(itemIn(reaching, QLatin1String("cornerMask"))->property("item").value<QQuickItem*>());
    QQuickItem* clear = item("clear");
    EXPECT_FALSE(itemIn(clear, QLatin1String("cornerMask"))->property("item").value<QQuickItem*>());
    for (QQuickItem* child : clear->childItems())
        EXPECT_FALSE(child->clip()) << "nothing to clip";
}

// A styled text lays its lines as a plain text of its font does, on whole pixels,
// with the style's added spacing on each; it takes the style's colour, and wraps
// rather than eliding once it is given a wrap mode.
TEST_F(DesignWindowTest, AStyledTextLaysItsLinesAsAPlainTextDoes)
{
    show(R"(Item {
        readonly property string words: "a few words that take three lines or more at this width"
        Text {
            objectName: "plain"; width: 120; text: parent.words
            wrapMode: Text.WordWrap; font: Typography.font(Typo.Body)
        }
        TypoText { objectName: "styled"; width: 120; text: parent.words; wrapMode: Text.WordWrap; typo: Typo.Body }
        TypoText { objectName: "paragraph"; width: 120; text: parent.words; wrapMode: Text.WordWrap; typo: Typo.Paragraph }
        TypoText { objectName: "line"; width: 120; text: parent.words; typo: Typo.Caption }
    })");
    QQuickItem* plain = item("plain");
    QQuickItem* styled = item("styled");
    QQuickItem* paragraph = item("paragraph");
    QQuickItem* line = item("line");
    ASSERT_TRUE(plain && styled && paragraph && line);
    const int lines = plain->property("lineCount").toInt();
    ASSERT_GE(lines, 3);
    EXPECT_EQ(styled->property("lineCount").toInt(), lines);
    EXPECT_EQ(styled->implicitHeight(), plain->implicitHeight());
    EXPECT_EQ(paragraph->implicitHeight(), plain->implicitHeight() + 3 * lines);
    EXPECT_FALSE(styled->property("truncated").toBool());
    EXPECT_EQ(line->property("lineCount").toInt(), 1);
    EXPECT_TRUE(line->property("truncated").toBool());
    EXPECT_EQ(line->property("color").value<QColor>().rgb(), qRgb(107, 99, 82));
}

} // namespace
