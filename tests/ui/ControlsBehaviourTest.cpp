/*
 * Shows small pieces of QML in a real window, drives them with synthetic clicks and keys, and
 * checks the properties, geometry and focus that result. A test first calls the fixture's show(),
 * which builds the piece into root; the lookups and checks all start from there, finding controls
 * by their objectName. Input goes to the window and not to the control, so it takes the same route
 * through hit testing and focus as a user's. What settles later, such as a popup opening or an
 * animation, is waited for by running the event loop. The clock and the locale are fixed, so dates
 * do not depend on the machine.
 */
#include "support/DesignView.h"
#include "support/ManualClock.h"
#include "support/QuickItems.h"
#include "ui/design/LocalCalendar.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The text carries its own offset. QDateTime compares instants, so a value made here equals the
// same moment held in another time zone.
QDateTime at(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// One piece of QML shown in a window with the light theme and a calendar on
// 1 April 2025 in Berlin; `root` is the piece, in the view's theme, its `calendar` set.
class ControlsBehaviourTest : public ::testing::Test
{
protected:
    // Needs a root item with a calendar property, which is filled in as the piece is made. Its
    // ASSERTs return only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE;
    // otherwise they would go on with a null root. It may be called again in one test: the new
    // piece then replaces the old.
    void show(const char* qml, bool animations = false)
    {
        // Set before the piece is made, so the piece starts out under this setting.
        design.desktop.setAnimationsEnabled(animations);
        ASSERT_NO_FATAL_FAILURE(showExposed(view, {640, 560}));
        QQmlComponent component(view.engine());
        component.setData(QByteArray("import QtQuick\nimport Pendro\n") + qml,
                          QUrl(QStringLiteral("qrc:/ControlsBehaviourTest.qml")));
        ASSERT_EQ(component.status(), QQmlComponent::Ready) << component.errorString().toStdString();
        // Initial properties are set before creation completes, which is what lets the snippets
        // declare calendar as required. The parent given here is the visual one, so the view shows
        // the item while root owns it.
        root.reset(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("parent"), QVariant::fromValue(view.contentItem())},
                                                   {QStringLiteral("calendar"), QVariant::fromValue(&calendar)}})));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        // Positioners and text lay themselves out in the polish step. Positions and sizes read
        // before it could still be unsettled.
        QQuickTest::qWaitForPolish(&view);
    }

    // Searches below root, never root itself, and gives null when no item has the name.
    QQuickItem* item(const char* name) const { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }

    // The point is in the target's own coordinates and is rounded to a whole pixel of the window.
    // Whatever lies on top there gets the click.
    void click(QQuickItem* target, QPointF local)
    {
        QTest::mouseClick(&view, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
    }

    // Keys go to the window, which passes them to the item with the active focus, so a field must
    // be focused first.
    void type(const char* text)
    {
        for (const char* c = text; *c; ++c)
            QTest::keyClick(&view, *c);
    }

    // Relies on the outlined rectangle being the field's first visual child; a control that puts
    // another child before it breaks this helper.
    static QColor borderOf(QQuickItem* field)
    {
        return field->childItems().first()->property("border").value<QObject*>()->property("color").value<QColor>();
    }

    // Declared before the calendar, which is built on its address.
    ManualClock clock{at("2025-04-01T10:00:00+02:00"), QTimeZone("Europe/Berlin")};
    LocalCalendar calendar{&clock, QLocale(QLocale::English, QLocale::UnitedStates)};
    DesignView design;
    // These two refer into design, so it has to be declared before them.
    ThemeManager& theme = design.theme;
    QQuickView& view = design.view;
    // Declared last and so destroyed first, while the calendar, the engine and the window it is
    // bound to still exist.
    std::unique_ptr<QQuickItem> root;
};

// Three fields share one column, so a click on one also shows how another loses the focus.
TEST_F(ControlsBehaviourTest, InputFieldFocusesFromItsPaddingSubmitsOnReturnAndStaysQuietWhenDisabled)
{
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Column {
            id: root
            required property LocalCalendar calendar
            property int submits: 0
            property int disabledSubmits: 0
            width: 500
            InputField { objectName: "field"; width: 500; placeholder: "Name"; onSubmitted: root.submits++ }
            InputField { objectName: "narrow"; width: 500; maxWidth: 300 }
            InputField { objectName: "off"; width: 500; disabled: true; onSubmitted: root.disabledSubmits++ }
        })"));
    QQuickItem* field = item("field");
    QQuickItem* narrow = item("narrow");
    QQuickItem* off = item("off");
    EXPECT_EQ(borderOf(field), theme.colors().inputBorder);

    click(field, {4, 20}); // the padding, left of the text
    EXPECT_TRUE(field->property("focused").toBool());
    EXPECT_EQ(borderOf(field), theme.colors().accent);
    type("Hi");
    // Return submits once and leaves the typed text in place.
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(field->property("text").toString(), u"Hi");
    EXPECT_EQ(root->property("submits").toInt(), 1);

    // At x = 250 the click is still inside the box of 300 that maxWidth allows.
    click(narrow, {250, 20});
    EXPECT_TRUE(narrow->property("focused").toBool());
    EXPECT_EQ(borderOf(field), theme.colors().inputBorder) << "losing the focus turns the outline back";
    // The cap applies to the drawn box, the first child; the uncapped field beside it fills its
    // 500.
    EXPECT_EQ(narrow->childItems().first()->width(), 300);
    EXPECT_EQ(field->childItems().first()->width(), 500);
    EXPECT_EQ(narrow->height(), 40);

    EXPECT_DOUBLE_EQ(off->opacity(), 0.55);
    click(off, {20, 20});
    EXPECT_FALSE(off->property("focused").toBool());
    // The window still takes these keys. Wherever the focus is, the disabled field must neither
    // gain the x nor submit.
    type("x");
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(off->property("text").toString(), QString());
    EXPECT_EQ(root->property("disabledSubmits").toInt(), 0);
}

// One session picks a date and a second is cancelled, so the count of picks has to stay at one
// after both.
TEST_F(ControlsBehaviourTest, DateFieldOpensFromTheKeyboardWalksDaysPicksWithReturnAndClosesWithEscape)
{
    // The bounds lie on both sides of Berlin's change to summer time on 30 March 2025, hence the
    // two offsets. The days walked to below are well inside them.
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Item {
            id: root
            required property LocalCalendar calendar
            property int picks: 0
            PendroDateField {
                objectName: "field"
                calendar: root.calendar
                width: 200
                date: new Date("2025-04-20T09:00:00+02:00")
                lower: new Date("2025-03-15T14:00:00+01:00")
                upper: new Date("2025-05-10T09:00:00+02:00")
                onPicked: root.picks++
            }
        })"));
    QQuickItem* field = item("field");
    field->forceActiveFocus();
    ASSERT_TRUE(field->hasActiveFocus());
    QTest::keyClick(&view, Qt::Key_Space);
    // Opening and closing may take a few turns of the event loop, so the state is polled while
    // events run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("isOpen").toBool(); }));
    EXPECT_EQ(borderOf(field), theme.colors().accent);

    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->property("isOpen").toBool(); }));
    // From the 20th, Right goes to the 21st and Down a week on to the 28th. The picked value is
    // the start of that day in Berlin, not the 09:00 of the date before.
    EXPECT_EQ(field->property("date").toDateTime(), at("2025-04-28T00:00:00+02:00"));
    EXPECT_EQ(root->property("picks").toInt(), 1);

    EXPECT_TRUE(field->hasActiveFocus()) << "the keyboard is back on the field";
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->property("isOpen").toBool(); }));
    // Moves the highlight off the 28th before Escape; if walking alone changed the date, the next
    // check would see it.
    QTest::keyClick(&view, Qt::Key_Left);
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !field->property("isOpen").toBool(); }));
    EXPECT_EQ(field->property("date").toDateTime(), at("2025-04-28T00:00:00+02:00")) << "Escape picks nothing";
    EXPECT_EQ(root->property("picks").toInt(), 1);
}

// The control does not hold the choice itself: it calls onChosen, the snippet writes root.value,
// and the selection follows through its binding. The checks therefore read root's value.
TEST_F(ControlsBehaviourTest, SegmentedControlProposesTheClickedOrNeighbouringValue)
{
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Item {
            id: root
            required property LocalCalendar calendar
            property string value: "system"
            PendroSegmented {
                objectName: "segmented"
                width: 360
                options: [{ label: "System", icon: "sun.max", value: "system" }, { label: "Light", value: "light" },
                          { label: "Dark", value: "dark" }]
                selection: root.value
                onChosen: v => root.value = v
            }
        })"));
    QQuickItem* segmented = item("segmented");
    // x = 300 of a width of 360 falls in the last third, over Dark.
    click(segmented, {300, 20});
    EXPECT_EQ(root->property("value").toString(), u"dark");
    segmented->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(root->property("value").toString(), u"light");
    // The first Right goes from light to dark; the second has no neighbour and must not wrap round
    // to system.
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(root->property("value").toString(), u"dark") << "the last segment stays chosen";
}

// Two cards with the same small content, one with a label and one without, so the label's effect
// on the layout shows by comparison.
TEST_F(ControlsBehaviourTest, CardPadsItsContentAndUpperCasesItsLabel)
{
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Column {
            id: root
            required property LocalCalendar calendar
            width: 400
            spacing: 10
            Card { objectName: "labelled"; width: 400; label: "focus today"
                Rectangle { objectName: "content1"; width: 30; height: 30 } }
            Card { objectName: "plain"; width: 400
                Rectangle { objectName: "content2"; width: 30; height: 30 } }
        })"));
    QQuickItem* plain = item("plain");
    EXPECT_EQ(plain->width(), 400) << "as wide as offered, however narrow the content";
    EXPECT_EQ(item("content2")->mapToItem(plain, QPointF()), QPointF(20, 20));
    // 20 of padding, 30 of content and 20 of padding again.
    EXPECT_EQ(plain->height(), 70);

    QQuickItem* labelled = item("labelled");
    const QPointF content = item("content1")->mapToItem(labelled, QPointF());
    EXPECT_EQ(content.x(), 20);
    // The label's height hangs on the font, so only a lower bound is checked: the content starts
    // below 36, where the card without a label has it at 20.
    EXPECT_GT(content.y(), 20 + 16);
    QQuickItem* label = nullptr;
    // QQuickText is a private class of Qt, so it is matched by its name instead of by a cast.
    for (QQuickItem* child : labelled->findChildren<QQuickItem*>())
        if (child->inherits("QQuickText"))
            label = child;
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("text").toString(), u"focus today") << "the stored text is kept";
    // The capitals come from the font alone, which is why the text property above is still in
    // lower case.
    EXPECT_EQ(label->property("font").value<QFont>().capitalization(), QFont::AllUppercase);
    // As plain text, a label holding markup characters is shown as written.
    EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText));
}

// Single chips are measured first, then rows of them: one of symbols for the plus signs between,
// one of words for the wide caps.
TEST_F(ControlsBehaviourTest, KeyChipsKeepTheirMinimumSizesAndARowJoinsThemWithPlus)
{
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Row {
            id: root
            required property LocalCalendar calendar
            spacing: 10
            KbdChip { objectName: "narrow"; label: "⌘" }
            KbdChip { objectName: "wide"; label: "Return"; wide: true }
            KbdChipRow { objectName: "row"; glyphs: ["⌃", "⌥", "⇧"] }
            KbdChipRow { objectName: "words"; glyphs: ["Ctrl", "Alt", "Shift"] }
        })"));
    QQuickItem* narrow = item("narrow");
    // One glyph is narrower than this, so it is the minimum that counts here.
    EXPECT_GE(narrow->width(), 22);
    EXPECT_GE(narrow->height(), 22);
    // what a caption takes on screen, its scale included
    const auto drawnWidth = [](const QQuickItem* caption) { return caption->implicitWidth() * caption->scale(); };
    QQuickItem* wide = item("wide");
    const QQuickItem* caption = wide->childItems().first();
    EXPECT_GE(wide->width(), 30);
    // Together with the minimum of 30 this means the caption is at least 14 wide, so the padding
    // and not the minimum sets the width.
    EXPECT_DOUBLE_EQ(wide->width(), drawnWidth(caption) + 16) << "padded by 8 on each side";
    // each caption: 10.5 pixels, semibold, monospaced, in the softer ink
    for (const QQuickItem* chip : {narrow, wide}) {
        const QQuickItem* text = chip->childItems().first();
        const QFont font = text->property("font").value<QFont>();
        // QFont holds pixel sizes as whole numbers, so 10.5 has to come from a whole size and a
        // scale, such as 21 at a half. The product is checked, leaving the pair free.
        EXPECT_DOUBLE_EQ(font.pixelSize() * text->scale(), 10.5);
        EXPECT_EQ(font.weight(), QFont::DemiBold);
        EXPECT_EQ(font.family(), QStringLiteral("JetBrains Mono"));
        EXPECT_EQ(text->property("color").value<QColor>(), QColor(107, 99, 82));
        // The mapping applies the caption's scale and position, so the rectangle is the one drawn
        // and not the larger one laid out.
        const QRectF drawn = text->mapRectToItem(chip, QRectF(0, 0, text->width(), text->height()));
        EXPECT_TRUE(QRectF(0, 0, chip->width(), chip->height()).contains(drawn)) << "inside its chip";
    }

    QStringList shown;
    QList<QQuickItem*> parts;
    // Walks the visual children at every depth and keeps the visible texts, so a separator that
    // exists but is hidden is not counted.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
            if (child->inherits("QQuickText") && child->isVisible())
                parts << child;
            collect(child);
        }
    };
    collect(item("row"));
    // The order of the visual tree need not be the order on screen, so the texts are sorted from
    // left to right before they are compared.
    std::sort(parts.begin(), parts.end(),
              [](QQuickItem* a, QQuickItem* b) { return a->mapToScene({}).x() < b->mapToScene({}).x(); });
    for (QQuickItem* part : parts)
        shown << part->property("text").toString();
    // Three glyphs make two joints: no plus leads the row or ends it.
    EXPECT_EQ(shown, QStringList({QStringLiteral("⌃"), QStringLiteral("+"), QStringLiteral("⌥"), QStringLiteral("+"),
                                  QStringLiteral("⇧")}));
    // keys named by words sit in wide caps, padded by 8 on each side
    QList<QQuickItem*> words;
    // A chip is known by having a wide property at all, whatever its value; property() gives an
    // invalid variant where there is none. That leaves the check of the value to the loop below.
    const std::function<void(QQuickItem*)> chips = [&](QQuickItem* at) {
        for (QQuickItem* child : at->childItems()) {
            if (child->property("wide").isValid())
                words << child;
            chips(child);
        }
    };
    chips(item("words"));
    ASSERT_EQ(words.size(), 3);
    for (QQuickItem* chip : words) {
        SCOPED_TRACE(chip->property("label").toString().toStdString());
        EXPECT_TRUE(chip->property("wide").toBool());
        EXPECT_DOUBLE_EQ(chip->width(), drawnWidth(chip->childItems().first()) + 16);
    }
}

// The same snippet is shown twice, with motion off and then on; the second show() replaces the
// first dot.
TEST_F(ControlsBehaviourTest, PulseDotPulsesOnlyWhenMotionIsWelcome)
{
    for (const bool animations : {false, true}) {
        SCOPED_TRACE(animations);
        ASSERT_NO_FATAL_FAILURE(show(R"(
            Item {
                id: root
                required property LocalCalendar calendar
                PulseDot { objectName: "dot" }
            })",
                                     animations));
        EXPECT_EQ(item("dot")->property("pulsing").toBool(), animations);
        EXPECT_EQ(item("dot")->width(), 16);
        QQuickItem* halo = item("halo");
        ASSERT_TRUE(halo);
        const auto scale = [&] { return halo->property("shownScale").toDouble(); };
        const auto opacity = [&] { return halo->property("shownOpacity").toDouble(); };
        if (!animations) {
            // Without motion the halo stays at its resting look, the one it must also return to
            // when hidden.
            EXPECT_EQ(scale(), 1);
            EXPECT_DOUBLE_EQ(opacity(), 0.8);
            continue;
        }
        // the halo grows and fades while the dot is shown, and rests once hidden
        EXPECT_TRUE(QTest::qWaitFor([&] { return scale() > 1.2 && opacity() < 0.7; }));
        // The scale runs from 1 to 2.6 while the opacity falls from 0.8 to 0, both by the same
        // share. At a scale of 1.2 the share is 0.2 / 1.6 = 0.125 and the opacity 0.8 * 0.875 =
        // 0.7, the two limits waited for above.
        const qreal grown = (scale() - 1) / 1.6;
        EXPECT_NEAR(opacity(), 0.8 * (1 - grown), 0.05); // read a moment apart
        item("dot")->setVisible(false);
        // Read with no wait in between: hiding has to reset the halo at once, not at the end of a
        // pulse.
        EXPECT_EQ(scale(), 1);
        EXPECT_DOUBLE_EQ(opacity(), 0.8);
    }
}

} // namespace

// A page list hands the keyboard to a row whose parts are still to come (a row
// made ahead of sight is made a part at a time) once its delegate says they are.
TEST_F(ControlsBehaviourTest, PageListFocusesARowOnceItsPartsAreMade)
{
    // The three rows exist from the start, but their buttons sit in loaders that stay inactive
    // until partsMade turns true, which gives the test control over when the parts arrive.
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Item {
            id: root
            property ThemeManager theme
            property var calendar
            property bool partsMade: false
            width: 400
            height: 300
            PageList {
                id: pages
                objectName: "pages"
                anchors.fill: parent
                model: 3
                delegate: Item {
                    id: row
                    required property int index
                    width: 400
                    height: 40
                    Loader {
                        active: root.partsMade
                        onLoaded: pages.rowMade(row.index)
                        sourceComponent: PendroButton { objectName: "go-" + row.index; text: "Go" }
                    }
                }
            }
        })"));
    // The window has to be active before an item in it can hold the active focus.
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Asks for the middle row while it has nothing to focus, so the list must remember the
    // request. Arguments of an untyped QML function are passed as QVariant.
    QMetaObject::invokeMethod(item("pages"), "focusRow", Q_ARG(QVariant, 1));
    EXPECT_FALSE(itemIn(root.get(), QStringLiteral("go-1"))) << "its parts not made yet";
    // A loader works synchronously unless told otherwise, so the buttons are there on the next
    // line. Every row reports through rowMade, not only the one asked for.
    root->setProperty("partsMade", true);
    // The focus may sit on an item inside the button, so the parents of the focused item are
    // searched for it.
    const auto focusIn = [&](QQuickItem* item) {
        for (QQuickItem* at = view.activeFocusItem(); at; at = at->parentItem())
            if (at == item)
                return true;
        return false;
    };
    QQuickItem* go = itemIn(root.get(), QStringLiteral("go-1"));
    ASSERT_TRUE(go);
    EXPECT_TRUE(focusIn(go)) << "the row's button has the keyboard once made";
    // Row 0 reported its parts as well, but nobody asked for it, so it must not take the keyboard.
    EXPECT_FALSE(focusIn(itemIn(root.get(), QStringLiteral("go-0"))));
}

namespace {

// Space, Return and Enter activate a focused, enabled item once per press, with
// the keypad's Enter too; a modifier, a repeat or a disabled item do not, and an
// item without the focus never hears them.
TEST_F(ControlsBehaviourTest, ActivationAnswersSpaceReturnAndEnterOnce)
{
    // The target only counts its activations; the other item is there to take the focus away at
    // the end.
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Item {
            property ThemeManager theme
            property var calendar
            Item {
                objectName: "target"
                property int activations: 0
                width: 40; height: 40
                activeFocusOnTab: true
                Activation.onActivated: activations++
            }
            Item { objectName: "other"; y: 50; width: 40; height: 40; activeFocusOnTab: true }
        })"));
    QQuickItem* target = item("target");
    const auto activations = [&] { return target->property("activations").toInt(); };
    target->forceActiveFocus();
    ASSERT_TRUE(target->hasActiveFocus());
    struct Press
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool repeated;
        // The running total after this press, not what the press adds.
        int after;
    };
    // The first three presses each add one. Control with Return, a repeated Space and a plain
    // letter then leave the total at 3.
    const Press presses[] = {
        {Qt::Key_Space, Qt::NoModifier, false, 1},     {Qt::Key_Return, Qt::NoModifier, false, 2},
        {Qt::Key_Enter, Qt::KeypadModifier, false, 3}, {Qt::Key_Return, Qt::ControlModifier, false, 3},
        {Qt::Key_Space, Qt::NoModifier, true, 3},      {Qt::Key_A, Qt::NoModifier, false, 3},
    };
    for (const Press& p : presses) {
        // a held key's repeats come after its first press: a repeat alone stands for them
        QKeyEvent press(QEvent::KeyPress, p.key, p.modifiers, QString(), p.repeated);
        // The event is built by hand because it has to carry the repeat flag. The count is read
        // after the release, so a press and its release together may add only one.
        QCoreApplication::sendEvent(&view, &press);
        QTest::sendKeyEvent(QTest::Release, &view, p.key, QString(), p.modifiers);
        EXPECT_EQ(activations(), p.after) << "key " << p.key;
    }
    target->setEnabled(false);
    QTest::keyClick(&view, Qt::Key_Space);
    EXPECT_EQ(activations(), 3) << "disabled";
    // Enabled again before the focus moves, so that only the missing focus can explain the
    // unchanged count.
    target->setEnabled(true);
    item("other")->forceActiveFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_EQ(activations(), 3) << "not focused";
}

} // namespace

// A popup gives the keyboard back as it closes: to the control that had it as the
// popup opened, to the field a drop-down drops from even when a click opened it
// and another field had the keyboard, to the fallback when the opener went
// meanwhile, and after a loader let the popup go while it was open.
TEST_F(ControlsBehaviourTest, APopupGivesTheKeyboardBackToWhatOpenedIt)
{
    // The loader's dialog is named apart from the other, so each can be found alone; dialogMade
    // takes it away while open.
    ASSERT_NO_FATAL_FAILURE(show(R"(
        Item {
            id: root
            required property LocalCalendar calendar
            property bool dialogMade: true
            width: 600
            height: 500
            Column {
                spacing: 10
                InputField { objectName: "field"; width: 200 }
                PendroButton {
                    id: menuButton
                    objectName: "menuButton"
                    text: "Menu"
                    onClicked: menu.openBelow(menuButton)
                }
                PendroButton {
                    objectName: "askButton"
                    text: "Ask"
                    onClicked: dialog.open()
                }
                PendroButton { id: fallbackButton; objectName: "fallback"; text: "Fallback" }
                PendroDateField { objectName: "dateField"; calendar: root.calendar; width: 200 }
            }
            PendroMenu {
                id: menu
                objectName: "menu"
                items: [{ text: "One", value: 1 }, { text: "Two", value: 2 }]
            }
            ConfirmDialog {
                id: dialog
                objectName: "dialog"
                title: "Sure?"
                focusReturn.fallback: fallbackButton
            }
            Loader {
                active: root.dialogMade
                sourceComponent: ConfirmDialog { objectName: "madeDialog"; title: "Made" }
            }
        })"));
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Popups are QObjects but not items, so item() cannot find them.
    const auto popup = [&](const char* name) { return root->findChild<QObject*>(QString::fromLatin1(name)); };
    // Opening waits for opened, which turns true once the entrance is over, and closing for
    // visible to turn false, which comes after the exit. Waiting for opened to turn false could
    // return before the focus was handed back.
    const auto shown = [&](const char* name, bool open) {
        return QTest::qWaitFor([&] { return popup(name)->property(open ? "opened" : "visible").toBool() == open; });
    };
    // An unnamed item gives an empty name, and no focus at all gives "none", so a failed check
    // tells the two apart.
    const auto focused = [&] {
        QQuickItem* focus = view.activeFocusItem();
        return focus ? focus->objectName() : QStringLiteral("none");
    };

    // The menu is closed once by dismissing it and once with Return; both have to end on the
    // button.
    for (const Qt::Key close : {Qt::Key_Escape, Qt::Key_Return}) {
        item("menuButton")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&view, Qt::Key_Space);
        ASSERT_TRUE(shown("menu", true));
        // Shows that the focus really left the button, without which the check after closing would
        // prove nothing.
        EXPECT_NE(focused(), "menuButton");
        QTest::keyClick(&view, close);
        ASSERT_TRUE(shown("menu", false));
        EXPECT_EQ(focused(), "menuButton") << "after " << close;
    }

    item("askButton")->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(shown("dialog", true));
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(shown("dialog", false));
    EXPECT_EQ(focused(), "askButton");

    // the opener hidden while the dialog is up: the fallback
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_TRUE(shown("dialog", true));
    // A hidden item cannot take the active focus, so the dialog has to turn to its fallback.
    item("askButton")->setVisible(false);
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(shown("dialog", false));
    EXPECT_EQ(focused(), "fallback");
    // Shown again because the last part needs this button to hold the focus.
    item("askButton")->setVisible(true);

    // a click on the date field while the text field has the keyboard
    const auto clickOn = [&](QQuickItem* target) { click(target, QPointF(target->width() / 2, target->height() / 2)); };
    clickOn(item("field"));
    // The keyboard may be held by an item inside the field, so either the field or a descendant
    // will do.
    ASSERT_TRUE(item("field")->isAncestorOf(view.activeFocusItem()) || focused() == "field");
    clickOn(item("dateField"));
    ASSERT_TRUE(item("dateField")->property("isOpen").toBool());
    QTest::keyClick(&view, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item("dateField")->property("isOpen").toBool(); }));
    // The text field had the keyboard as the calendar opened, yet the focus goes to the date
    // field, since that is what it drops from.
    EXPECT_EQ(focused(), "dateField");

    // a dialog its loader lets go of while it is open
    item("askButton")->forceActiveFocus(Qt::TabFocusReason);
    // Opened by a direct call, with no press on any button, so only the current focus tells the
    // dialog where to return.
    QMetaObject::invokeMethod(popup("madeDialog"), "open");
    ASSERT_TRUE(shown("madeDialog", true));
    // The dialog goes with its loader and never gets a normal close. The removal may finish only
    // in the event loop, so the focus is waited for.
    root->setProperty("dialogMade", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == "askButton"; })) << focused().toStdString();
}
