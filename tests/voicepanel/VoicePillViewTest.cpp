/*
 * Loads the real QML pill five times into one window, one cell for each entry of a table of
 * states, and checks what comes out. The fixture builds the window, writes each entry's inputs
 * into its pill and waits for the layout; the tests then look items up by object name inside a
 * cell. They cover geometry, text and colours, the motion of the line between grabbed frames, and
 * pictures saved in both themes.
 */
#include "platform/AppearanceSource.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "support/QuickItems.h"
#include "ui/design/Pacer.h"
#include "ui/design/PendroColors.h"
#include "ui/design/ThemeManager.h"
#include "ui/voice/GoldenThread.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Inputs for one pill; an entry's place in the list is also its cell, so entry 3 fills the item
// named pill3.
struct Shown
{
    const char* name;
    // Written to the QML property as a plain number: 0 at rest or with an error, 1 listening, 2
    // transcribing, 3 done.
    int phase;
    QString transcript;
    QString doneText;
    QString error;
};

// The pill in every form, each in a panel-sized cell over a backdrop standing in
// for the desktop: resting tab, listening with a transcript, transcribing, done,
// error.
const QList<Shown> forms = {
    {"resting", 0, {}, {}, {}},
    {"listening",
     1,
     u"start writing the quarterly report for the northern region and then send it to the whole finance team before lunch"_s,
     {},
     {}},
    {"transcribing", 2, u"start writing"_s, {}, {}},
    {"done", 3, u"start writing"_s, u"→ Quarterly report"_s, {}},
    {"error", 0, {}, {}, u"Speech recognizer not available. Check the microphone in Settings."_s},
};

class VoicePillView : public ::testing::Test
{
protected:
    // A failed ASSERT in here also keeps the test body from running, so the tests can use the
    // window and pills unchecked.
    void SetUp() override
    {
        theme.setMode(u"light"_s);
        engine.addImportPath(u"qrc:/"_s);
        // Must come before loadData: the window declares theme as a required property, and without
        // a value for it no root object is created.
        engine.setInitialProperties({{u"theme"_s, QVariant::fromValue(&theme)}});
        // The window is 3 × 420 wide and 2 × 160 high, so each cell has the panel's size. The
        // Repeater's 5 has to match the number of forms, since every form looks for its own pill
        // below.
        engine.loadData("import QtQuick\nimport Pendro\n"
                        "Window { id: w; visible: true; width: 1260; height: 320\n"
                        "  required property ThemeManager theme; Theme.manager: theme\n"
                        "  color: theme.colors.isDark ? '#2b2d31' : '#c9cdd3'\n"
                        "  Grid { columns: 3\n"
                        "    Repeater { model: 5\n"
                        "      Item { required property int index; width: 420; height: 160\n"
                        "        VoicePillContent { anchors.fill: parent; objectName: 'pill' + parent.index } } } } }");
        ASSERT_FALSE(engine.rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        ASSERT_TRUE(window && QTest::qWaitForWindowExposed(window));
        for (qsizetype i = 0; i < forms.size(); ++i) {
            QQuickItem* item = pill(i);
            ASSERT_TRUE(item);
            item->setProperty("phase", forms[i].phase);
            item->setProperty("transcript", forms[i].transcript);
            item->setProperty("doneText", forms[i].doneText);
            item->setProperty("error", forms[i].error);
        }
        // Line counts, truncation and card positions are read next, and they hold once the new
        // texts have been laid out.
        QQuickTest::qWaitForPolish(window);
    }

    QQuickItem* pill(qsizetype i) const { return itemIn(window->contentItem(), u"pill"_s + QString::number(i)); }
    // Searches within one pill, because names such as pillText occur in several cells.
    QQuickItem* named(qsizetype i, const QString& name) const { return itemIn(pill(i), name); }
    // Null when the pill has no line, which the tests use to check its absence.
    GoldenThread* thread(qsizetype i) const { return qobject_cast<GoldenThread*>(named(i, u"goldenThread"_s)); }

    MemoryUserDefaults defaults;
    AppearanceSource appearance;
    ThemeManager theme{&defaults, &appearance};
    // Declared after the theme so that it is destroyed first, and the QML objects bound to the
    // theme go before it does.
    QQmlApplicationEngine engine;
    // Owned by the engine as its root object; not to be deleted here.
    QQuickWindow* window = nullptr;
};

// Each form with its sizes, padding and text; only the activity card has the line,
// lively until done, and only it has a running clock.
TEST_F(VoicePillView, EachFormAsTheStateSays)
{
    QQuickItem* tab = named(0, u"restingTab"_s);
    ASSERT_TRUE(tab && tab->isVisible());
    EXPECT_EQ(tab->size(), QSizeF(6, 80));
    // The tab ends 14 short of the cell's right edge, so it starts at x = 400; the next check
    // centres its 80 on the cell's 160.
    EXPECT_EQ(tab->x() + tab->width(), 420 - 14);
    EXPECT_EQ(tab->y() + 40, 80);
    for (qsizetype i = 0; i < forms.size(); ++i) {
        // Phase alone decides this because the table's error entry has phase 0; an error listed
        // with another phase would break the split between the two cards.
        const bool activity = forms[i].phase != 0;
        const bool error = !forms[i].error.isEmpty();
        GoldenThread* line = thread(i);
        EXPECT_EQ(line != nullptr, activity) << forms[i].name;
        if (line) {
            EXPECT_EQ(line->calm(), forms[i].phase == 3) << forms[i].name;
            EXPECT_EQ(line->size(), QSizeF(200, 28));
            // 20 on either side of the 200 wide line fills the card's 240.
            EXPECT_EQ(line->mapToItem(named(i, u"activityCard"_s), QPointF(0, 0)), QPointF(20, 14));
            const Pacer* pacer = line->pacer();
            ASSERT_TRUE(pacer);
            EXPECT_TRUE(pacer->ticking()) << forms[i].name;
            // The calm line of the done state still ticks, at 4 frames a second at most against 24
            // for the lively one.
            EXPECT_EQ(pacer->maxFps(), forms[i].phase == 3 ? 4 : 24);
        }
        if (!activity && !error)
            continue;
        QQuickItem* card = named(i, error ? u"errorCard"_s : u"activityCard"_s);
        ASSERT_TRUE(card) << forms[i].name;
        EXPECT_EQ(card->width(), 240);
        // The card spans x = 156 to 396 of the 420 wide cell.
        EXPECT_EQ(card->x() + card->width(), 420 - 24) << forms[i].name;
        // Half a pixel of tolerance, as the card's height depends on its text and its middle may
        // fall between pixels.
        EXPECT_NEAR(card->y() + card->height() / 2, 80, 0.5) << forms[i].name;
        QQuickItem* text = named(i, u"pillText"_s);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(text->property("maximumLineCount").toInt(), error ? 3 : 2);
        EXPECT_LE(text->property("lineCount").toInt(), error ? 3 : 2) << forms[i].name;
    }
    EXPECT_EQ(named(1, u"pillText"_s)->property("text").toString(), forms[1].transcript);
    EXPECT_TRUE(named(1, u"pillText"_s)->property("truncated").toBool()) << "a long transcript is cut to two lines";
    EXPECT_EQ(named(2, u"pillText"_s)->property("text").toString(), u"Transcribing…");
    // The feedback is in full ink, the passing "Transcribing…" in the softer one; both come from
    // the light palette because SetUp chose that mode.
    EXPECT_EQ(named(3, u"pillText"_s)->property("color").value<QColor>(), PendroColors::light().ink);
    EXPECT_EQ(named(2, u"pillText"_s)->property("color").value<QColor>(), PendroColors::light().inkSoft);

    // Back at rest the line and its clock are gone.
    pill(1)->setProperty("phase", 0);
    // Checked at once, with no events processed in between; the transcript is still set and does
    // not keep the card.
    EXPECT_EQ(thread(1), nullptr);
}

// The lively line moves on from one frame to the next (its node draws the clock's
// time); the resting tab's frames are all alike.
TEST_F(VoicePillView, TheLivelyLineMovesFromFrameToFrame)
{
    // Grabs a fresh frame and cuts one cell out of it. Cells are laid out in logical units but the
    // picture is in device pixels: at a ratio of 2, cell 4 starts at (840, 320).
    const auto cell = [&](qsizetype i) {
        const QImage picture = window->grabWindow();
        const qreal ratio = picture.devicePixelRatio();
        return picture.copy(QRect(QPoint(int(i % 3) * 420, int(i / 3) * 160) * ratio, QSize(420, 160) * ratio));
    };
    const QImage listening = cell(1);
    // Polled, since two grabs may fall within the same tick of the line's clock and look alike.
    EXPECT_TRUE(processEventsUntil([&] { return cell(1) != listening; }));
    // The counterpart: grabbing twice does not by itself change a picture.
    EXPECT_EQ(cell(0), cell(0));
}

// The pictures, light and dark, for a look against the design.
TEST_F(VoicePillView, Screenshots)
{
    // Saving a picture does not create its directory.
    QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
    for (const char* mode : {"light", "dark"}) {
        theme.setMode(QString::fromLatin1(mode));
        // The new colours must have reached the items before the frame is grabbed.
        QQuickTest::qWaitForPolish(window);
        const QImage picture = window->grabWindow();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/voice-pill-%1.png").arg(QLatin1String(mode))));
        // each form on its own too
        for (qsizetype i = 0; i < forms.size(); ++i) {
            // In logical units, scaled to device pixels for the copy; form 3 in dark ends up in
            // voice-pill-done-dark.png.
            const QRect cell(int(i % 3) * 420, int(i / 3) * 160, 420, 160);
            picture.copy(QRect(cell.topLeft() * picture.devicePixelRatio(), cell.size() * picture.devicePixelRatio()))
                .save(QStringLiteral(PENDRO_SCREENSHOT_DIR "/voice-pill-%1-%2.png")
                          .arg(QLatin1String(forms[i].name), QLatin1String(mode)));
        }
    }
}

} // namespace
