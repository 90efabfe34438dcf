#include "BusyDay.h"
#include "platform/SettingsKeys.h"
#include "store/SyncedStoreFixture.h"
#include "store/ViewedDays.h"
#include "support/DesignView.h"
#include "support/EventLoop.h"
#include "support/QuickItems.h"
#include "ui/day/DayView.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/TabNavigation.h"
#include "ui/home/HomeModels.h"

#include <QAccessible>
#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <functional>
#include <numeric>

namespace {

// Cards the list keeps aside for reuse are not on the page.
// The day page in a window, over a store of a busy day in a real SQLite file with
// its outbox.
class DayPageTest : public SyncedStoreFixture
{
protected:
    void SetUp() override
    {
        SyncedStoreFixture::SetUp();
        DesignFonts::load();
        const BusyDay d = shownDay();
        Store& s = openWith(d.tasks, d.entries, d.logs, d.tags);
        tick.setNow(clock.now());
        calendar = std::make_unique<LocalCalendar>(&clock, QLocale(QLocale::English, QLocale::UnitedStates));
        day = std::make_unique<DayView>(DayView::Dependencies{&s, &tick, &clock, calendar.get(), defaults.get()});
        strip = std::make_unique<DayStripModel>(&s);
        design = std::make_unique<DesignView>(QStringLiteral("light"));
        theme = &design->theme;
        view = &design->view;
        ASSERT_NO_FATAL_FAILURE(
            design->show(QUrl::fromLocalFile(QStringLiteral(PENDRO_DAY_TESTS_DIR "/DayPageHost.qml")),
                         {{QStringLiteral("day"), QVariant::fromValue(day.get())},
                          {QStringLiteral("strip"), QVariant::fromValue(strip.get())}},
                         {.size = QSize(760, 2000)}));
    }
    void TearDown() override
    {
        design.reset();
        strip.reset();
        day.reset();
        SyncedStoreFixture::TearDown();
    }

    // What the store holds as the page opens.
    virtual BusyDay shownDay() const { return BusyDay::make(); }
    QString textOf(QQuickItem* in, const QString& name) { return liveItemIn(in, name)->property("text").toString(); }
    // Makes the window show what changed and lets go of the cards it no longer shows.
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QQuickItem* find(const QString& name)
    {
        return liveItemIn(view->contentItem(), name);
    } // popups live in the overlay
    QQuickItem* waitFor(const QString& name)
    {
        QQuickItem* item = nullptr;
        processEventsUntil([&] { return (item = find(name)) && item->isVisible(); });
        return item;
    }
    // Once the window has laid the item out: positioners and lists place their items
    // when the window polishes them.
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        ASSERT_TRUE(processEventsUntil([&] { return !QQuickTest::qIsPolishScheduled(view); }));
        QTest::mouseClick(view, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // No transition moves, fades or shrinks a card.
    bool cardsSettled()
    {
        return !QQuickTest::qIsPolishScheduled(view)
               && cardsStacked(view->rootObject()->findChild<QQuickItem*>(QStringLiteral("cardList")));
    }
    // Pictures of the page as it rests, in both themes.
    void saveScreenshots(const QString& name)
    {
        ASSERT_TRUE(processEventsUntil([&] { return cardsSettled(); })) << "the cards never settled";
        const QString dir = QStringLiteral(PENDRO_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        for (const QString mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setMode(mode);
            QCoreApplication::processEvents();
            const QImage image = view->grabWindow();
            ASSERT_FALSE(image.isNull());
            EXPECT_TRUE(image.save(dir + QStringLiteral("/%1-%2.png").arg(name, mode)));
        }
        theme->setMode(QStringLiteral("light"));
    }

    std::unique_ptr<LocalCalendar> calendar;
    std::unique_ptr<DayView> day;
    std::unique_ptr<DayStripModel> strip;
    std::unique_ptr<DesignView> design;
    ThemeManager* theme = nullptr;
    QQuickView* view = nullptr;
};

TEST_F(DayPageTest, ListsTheDayExpandsHistoryEditsReasonsAndPicksYesterday)
{
    // Today's eight cards, the running one first.
    for (int i = 1; i <= 8; ++i)
        ASSERT_TRUE(waitFor(QStringLiteral("card-T%1").arg(i))) << i;
    EXPECT_FALSE(find("card-Y1"));
    EXPECT_EQ(day->cards()->firstTaskId(), "T2"); // the 30th switch went to T2

    // Expanding a card shows one row per entry of the day.
    QQuickItem* card = find("card-T1");
    click(liveItemIn(card, "activityToggle"));
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* history = liveItemIn(card, "history");
        return history && history->isVisible();
    }));
    ASSERT_TRUE(liveItemIn(card, "switchRow-E1"));
    ASSERT_TRUE(liveItemIn(card, "switchRow-E9"));
    // The pointer over a card at rest: it lifts (its shadow shows) while the others stay.
    QQuickItem* hovered = find("card-T3");
    QTest::mouseMove(view, hovered->mapToScene(QPointF(hovered->width() / 2, 20)).toPoint());
    ASSERT_TRUE(processEventsUntil([&] { return hovered->property("hoverAmount").toReal() == 1; }));
    const auto lifted = [](QQuickItem* card) {
        return liveItemIn(card, "cardBackdrop")->property("pieceNames").toStringList().contains("lift");
    };
    EXPECT_TRUE(lifted(hovered));
    EXPECT_FALSE(lifted(find("card-T4")));
    saveScreenshots(QStringLiteral("day-busy"));
    // The running card's pulse dot and the left edge of its glow, four times as large.
    QQuickItem* running = find("card-T2");
    QQuickItem* dot = liveItemIn(running, "pulseDot");
    ASSERT_TRUE(dot);
    for (const QString mode : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setMode(mode);
        QCoreApplication::processEvents();
        const QImage image = view->grabWindow();
        const QRectF card = running->mapRectToScene(QRectF(0, 0, running->width(), running->height()));
        const QRectF parts[] = {dot->mapRectToScene(QRectF(-8, -8, dot->width() + 16, dot->height() + 16)),
                                QRectF(card.left() - 30, card.top() - 10, 70, card.height() + 40)};
        for (int i = 0; i < 2; ++i) {
            const QImage part = image.copy(parts[i].toRect());
            part.scaled(part.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                .save(
                    QStringLiteral(PENDRO_SCREENSHOT_DIR "/day-running-%1-x4-%2.png").arg(i ? u"glow" : u"dot", mode));
        }
    }
    theme->setMode(QStringLiteral("light"));

    // E9 opened by S9, which has no reason: add one.
    QQuickItem* editor = liveItemIn(card, "reasonEditor-S9");
    ASSERT_TRUE(editor);
    click(liveItemIn(editor, "addReason"));
    QQuickItem* field = liveItemIn(editor, "reasonField");
    ASSERT_TRUE(processEventsUntil([&] { return field->isVisible(); }));
    field->setProperty("text", QStringLiteral("  Waiting on CI  "));
    // A refresh of the store keeps the draft of a card that stays.
    day->resume("T3");
    QCoreApplication::processEvents();
    card = find("card-T1");
    editor = liveItemIn(card, "reasonEditor-S9");
    ASSERT_TRUE(editor && editor->property("editing").toBool());
    EXPECT_EQ(liveItemIn(editor, "reasonField")->property("text"), "  Waiting on CI  ");
    forgetSideEffects();
    click(liveItemIn(editor, "saveReason"));
    QCoreApplication::processEvents();
    const QList<SwitchLog> logs = stored<SwitchLog>(SettingsKeys::switchLogs);
    const auto s9 = std::find_if(logs.cbegin(), logs.cend(), [](const SwitchLog& l) { return l.id == "S9"; });
    ASSERT_NE(s9, logs.cend());
    EXPECT_EQ(s9->reason, std::optional(QStringLiteral("Waiting on CI")));
    EXPECT_EQ(queued(), QStringList({R"(PATCH /switch-logs/S9 {"reason":"Waiting on CI"})"}));
    // The open history follows the store: the row shows the reason now.
    QQuickItem* chip = liveItemIn(liveItemIn(card, "switchRow-E9"), "reasonChip");
    ASSERT_TRUE(chip);
    EXPECT_TRUE(processEventsUntil([&] { return chip->isVisible(); }));

    // Cancel stores nothing and leaves the next opening empty.
    editor = liveItemIn(card, "reasonEditor-S17");
    ASSERT_TRUE(editor);
    click(liveItemIn(editor, "addReason"));
    liveItemIn(editor, "reasonField")->setProperty("text", QStringLiteral("never mind"));
    click(liveItemIn(editor, "cancelReason"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->property("editing").toBool());
    EXPECT_TRUE(queued().size() == 1);
    click(liveItemIn(editor, "addReason"));
    EXPECT_EQ(liveItemIn(editor, "reasonField")->property("text"), "");

    // Yesterday, from the strip's calendar.
    click(find("dayLabel"));
    QQuickItem* pick = waitFor(QStringLiteral("pick-Yesterday"));
    saveScreenshots(QStringLiteral("day-calendar"));
    click(pick);
    ASSERT_TRUE(processEventsUntil([&] { return find("card-Y1") && day->cards()->rowCount() == 2; }));
    EXPECT_TRUE(find("card-Y2"));
    EXPECT_EQ(synced->days().currentDate(), "2024-05-01");
    EXPECT_EQ(strip->label(), "Yesterday");
    EXPECT_TRUE(processEventsUntil([&] { return !find("pick-Yesterday"); })) << "closed by the choice";
}

// Delete asks first, in a confirmation run from the keyboard: focus on the safe
// button, Escape and Return keep the task, Tab to Delete and Return deletes it; the
// card then fades out before it goes.
TEST_F(DayPageTest, DeleteAsksFirstAndTheCardLeavesWithATransition)
{
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    QPointer<QQuickItem> card = waitFor(QStringLiteral("card-T5"));
    auto* dialog = view->rootObject()->findChild<QObject*>(QStringLiteral("deleteConfirm"));
    ASSERT_TRUE(dialog);
    const auto ask = [&] {
        click(liveItemIn(card, "deleteTask"));
        return processEventsUntil([&] { return dialog->property("opened").toBool(); });
    };

    ASSERT_TRUE(ask());
    QQuickItem* cancel = find("confirmCancel");
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->hasActiveFocus()) << "the safe answer has the focus";
    EXPECT_EQ(textOf(view->contentItem(), "confirmTitle"), "Delete task?");
    EXPECT_EQ(textOf(view->contentItem(), "confirmMessage"), "Delete \"Email triage\"? This cannot be undone.");
    EXPECT_EQ(liveItemIn(view->contentItem(), "confirmMessage")->property("textFormat").toInt(), int(Qt::PlainText));
    for (const char* name : {"confirmCancel", "confirmAccept"})
        EXPECT_FALSE(find(name)->property("text").toString().isEmpty()) << name;
    saveScreenshots(QStringLiteral("day-delete-confirm"));
    // Return presses the button with the focus: Delete only once it was chosen.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        if (!dialog->property("opened").toBool())
            ASSERT_TRUE(ask());
        ASSERT_TRUE(cancel->hasActiveFocus());
        QTest::keyClick(view, key);
        ASSERT_TRUE(processEventsUntil([&] { return !dialog->property("visible").toBool(); })) << key;
        settle();
        EXPECT_TRUE(card && card->isVisible()) << key;
        EXPECT_TRUE(queued().isEmpty()) << key;
    }

    ASSERT_TRUE(ask());
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(find("confirmAccept")->hasActiveFocus());
    QTest::keyClick(view, Qt::Key_Return);
    const QList<TaskModel> tasks = stored<TaskModel>(SettingsKeys::tasks);
    EXPECT_TRUE(std::none_of(tasks.cbegin(), tasks.cend(), [](const TaskModel& t) { return t.id == "T5"; }));
    EXPECT_FALSE(queued().isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return !card || (card->opacity() > 0 && card->opacity() < 1); }));
    EXPECT_TRUE(card) << "still there, fading out";
    EXPECT_TRUE(processEventsUntil([&] {
        settle();
        return !find(QStringLiteral("card-T5"));
    }));
}

// Once a beat the running card's duration and its running row move; nothing of a
// finished card is worked out again. A card that starts or stops running goes
// over on the card spring.
TEST_F(DayPageTest, ABeatMovesOnlyTheRunningDurationsAndRunningChangesSpring)
{
    QQuickItem* finished = waitFor(QStringLiteral("card-T1"));
    QQuickItem* running = waitFor(QStringLiteral("card-T2"));
    day->cards()->setActivityOpen("T1", true);
    day->cards()->setActivityOpen("T2", true);
    ASSERT_TRUE(processEventsUntil(
        [&] { return liveItemIn(finished, "switchRow-E1") && liveItemIn(running, "switchRow-E30"); }));
    const QPointer<QQuickItem> finishedRowItem = liveItemIn(finished, "switchRow-E1");
    const QPointer<QQuickItem> runningRowItem = liveItemIn(running, "switchRow-E30");
    const QPointer<QQuickItem> runningFirstRow = liveItemIn(running, "switchRow-E6");
    const QString finishedTotal = textOf(finished, "duration");
    const QString runningTotal = textOf(running, "duration");
    const QString runningRow = textOf(liveItemIn(running, "switchRow-E30"), "rowDuration");
    const QString finishedRow = textOf(liveItemIn(finished, "switchRow-E1"), "rowDuration");

    // The beat as the store gives it, from the clock: its own once-a-second timer
    // (a real one) may beat too, and then with the same time.
    clock.advance(std::chrono::seconds(7));
    synced->liveTicker().tick();
    EXPECT_TRUE(processEventsUntil([&] { return textOf(running, "duration") != runningTotal; }));
    settle();
    EXPECT_EQ(liveItemIn(finished, "switchRow-E1"), finishedRowItem.data())
        << "a finished card's history is not made again";
    EXPECT_EQ(textOf(finished, "duration"), finishedTotal);
    EXPECT_EQ(textOf(liveItemIn(finished, "switchRow-E1"), "rowDuration"), finishedRow);
    EXPECT_NE(textOf(liveItemIn(running, "switchRow-E30"), "rowDuration"), runningRow);
    EXPECT_EQ(liveItemIn(running, "switchRow-E30"), runningRowItem.data()) << "the running row's time moves in place";
    EXPECT_EQ(liveItemIn(running, "switchRow-E6"), runningFirstRow.data()) << "its finished rows stay as they are";

    day->resume("T1");
    // Only the cards' refresh, no frame: what the card holds right after the change.
    QCoreApplication::sendPostedEvents(day->cards(), QEvent::MetaCall);
    ASSERT_FALSE(day->cards()->refreshPending());
    ASSERT_TRUE(finished->property("running").toBool());
    const qreal starting = finished->property("runningAmount").toReal();
    EXPECT_LT(starting, 1) << "not at once";
    EXPECT_TRUE(processEventsUntil([&] { return std::abs(finished->property("runningAmount").toReal() - 1) < 0.01; }));
    EXPECT_TRUE(processEventsUntil([&] { return std::abs(running->property("runningAmount").toReal()) < 0.01; }));
}

// In a short window only the cards in sight (and a margin) are made; a card that
// went out of sight comes back as it was left.
TEST_F(DayPageTest, OnlyCardsInSightAreMadeAndComeBackAsTheyWereLeft)
{
    view->resize(760, 300);
    QQuickItem* card = waitFor(QStringLiteral("card-T2"));
    click(liveItemIn(card, "activityToggle"));
    ASSERT_TRUE(processEventsUntil([&] { return liveItemIn(card, "history"); }));

    auto* scroller = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("scroller"));
    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() - scroller->height());
    EXPECT_TRUE(processEventsUntil([&] {
        settle();
        return !find(QStringLiteral("card-T2"));
    })) << "out of sight, not shown";
    EXPECT_TRUE(waitFor(QStringLiteral("card-T1"))) << "the last card, in sight";

    scroller->setProperty("contentY", 0);
    card = waitFor(QStringLiteral("card-T2"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->property("activityOpen").toBool());
    EXPECT_TRUE(processEventsUntil([&] { return liveItemIn(card, "switchRow-E30"); })) << "its history open again";
}

// A card whose history was open and that leaves the list (another day, another
// project filter) comes back closed and compact, and so does every card made from
// it; an open one shows its rows.
TEST_F(DayPageTest, AnOpenHistoryNeverComesBackAsABlankCard)
{
    QHash<QString, qreal> closedHeight;
    for (int i = 1; i <= 8; ++i) {
        const QString id = QStringLiteral("T%1").arg(i);
        QQuickItem* card = waitFor(QStringLiteral("card-") + id);
        ASSERT_TRUE(card) << i;
        closedHeight[id] = card->height();
    }
    // Each card as it should be: open with its rows, or as tall as when closed.
    const auto wrongCards = [&] {
        QStringList wrong;
        for (auto it = closedHeight.cbegin(); it != closedHeight.cend(); ++it) {
            QQuickItem* card = find(QStringLiteral("card-") + it.key());
            if (!card)
                wrong << it.key() + QStringLiteral(" missing");
            else if (card->property("activityOpen").toBool() ? !liveItemIn(card, "history")
                                                             : card->height() != it.value())
                wrong << QStringLiteral("%1 %2 high, closed %3").arg(it.key()).arg(card->height()).arg(it.value());
        }
        return wrong;
    };
    const struct
    {
        const char* name;
        std::function<void()> away, back;
    } trips[] = {
        {"another day", [&] { strip->previousDay(); }, [&] { strip->nextDay(); }},
        {"one project", [&] { strip->setFilter("P2"); }, [&] { strip->setFilter("all"); }},
        {"unassigned", [&] { strip->setFilter("unassigned"); }, [&] { strip->setFilter("all"); }},
    };
    for (const auto& trip : trips) {
        for (const char* id : {"T1", "T2", "T4"})
            day->cards()->setActivityOpen(id, true);
        ASSERT_TRUE(processEventsUntil([&] { return find("card-T4") && liveItemIn(find("card-T4"), "history"); }))
            << trip.name;
        trip.away(); // T1 leaves on every trip
        ASSERT_TRUE(processEventsUntil([&] {
            settle();
            return !find("card-T1");
        })) << trip.name;
        trip.back();
        QStringList wrong;
        EXPECT_TRUE(processEventsUntil([&] {
            settle();
            return (wrong = wrongCards()).isEmpty();
        })) << trip.name
            << ": " << wrong.join(", ").toStdString();
    }
}

// On another day Tab reaches the cards shown there only, none the list keeps aside
// for reuse. "Add reason" chosen by the user gives the editor's field the focus,
// and the field tells assistive tools it has it.
TEST_F(DayPageTest, TabReachesOnlyShownCardsAndAnOpenedReasonEditorTakesTheFocus)
{
    view->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    ASSERT_TRUE(waitFor(QStringLiteral("card-T8")));
    strip->previousDay();
    ASSERT_TRUE(processEventsUntil([&] {
        settle();
        return find("card-Y1") && !find("card-T1");
    }));
    QSet<QString> reached;
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(view, Qt::Key_Tab);
        QQuickItem* card = view->activeFocusItem();
        while (card && !card->objectName().startsWith(u"card-"))
            card = card->parentItem();
        if (!card)
            continue;
        reached.insert(card->objectName());
        EXPECT_FALSE(card->property("pooled").toBool()) << card->objectName().toStdString();
    }
    EXPECT_EQ(reached, QSet<QString>({QStringLiteral("card-Y1"), QStringLiteral("card-Y2")}));

    strip->nextDay();
    QQuickItem* card = waitFor(QStringLiteral("card-T1"));
    ASSERT_TRUE(card);
    day->cards()->setActivityOpen("T1", true);
    QQuickItem* editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (editor = liveItemIn(card, "reasonEditor-S9")); }));
    click(liveItemIn(editor, "addReason"));
    QQuickItem* field = liveItemIn(editor, "reasonField");
    ASSERT_TRUE(processEventsUntil([&] { return field->isVisible(); }));
    EXPECT_TRUE(processEventsUntil([&] { return field->property("focused").toBool(); }));
    for (const char key : {'c', 'i'})
        QTest::keyClick(view, key);
    EXPECT_EQ(field->property("text").toString(), "ci") << "typed keys go into the field";
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_TRUE(accessible);
    EXPECT_TRUE(accessible->state().focused);
}

// A short window: Tab goes through every card in the list's order, and Shift+Tab
// back, each brought into sight as it takes the focus.
TEST_F(DayPageTest, TabGoesThroughEveryCardInOrderAndBringsItIntoSight)
{
    view->resize(760, 300);
    ASSERT_TRUE(processEventsUntil([&] { return view->rootObject()->height() == 300; }));
    const int cards = day->cards()->rowCount();
    ASSERT_GT(cards, 3);
    auto listSettled = [&] {
        return !QQuickTest::qIsPolishScheduled(view)
               && view->engine()->incubationController()->incubatingObjectCount() == 0;
    };
    // The indexes of the first `count` cards reached one after another by pressing the key.
    auto walk = [&](Qt::KeyboardModifiers modifiers, int count) {
        QList<int> order;
        for (int i = 0; i < 200 && order.size() < count; ++i) {
            QTest::keyClick(view, Qt::Key_Tab, modifiers);
            settle();
            QQuickItem* focus = view->activeFocusItem();
            QQuickItem* card = focus;
            while (card && !card->objectName().startsWith(u"card-"))
                card = card->parentItem();
            if (!card)
                continue;
            const int index = card->property("index").toInt();
            if (order.isEmpty() || order.last() != index)
                order.append(index);
            const QRectF shown = focus->mapRectToScene(QRectF(0, 0, focus->width(), focus->height()));
            EXPECT_GE(shown.top(), 0) << index;
            EXPECT_LE(shown.bottom(), view->height()) << index;
            // The list makes the cards beyond its edges after it moved, laid out and
            // then made between frames, as between a person's key presses; one it has
            // not made yet would be missed by the walk, so the next press waits.
            EXPECT_TRUE(processEventsUntil([&] { return listSettled(); })) << index;
        }
        return order;
    };
    QList<int> forward(cards);
    std::iota(forward.begin(), forward.end(), 0);
    EXPECT_EQ(walk(Qt::NoModifier, cards), forward);
    // from the last card
    const QList<int> back(forward.rbegin() + 1, forward.rend());
    EXPECT_EQ(walk(Qt::ShiftModifier, cards - 1), back);
}

// The cards the list keeps made past the edges of its sight stay out of the scene
// (the renderer walks it every frame), but for those next to an edge, which Tab
// goes on to; scrolled into sight, a card is in it again.
TEST_F(DayPageTest, CardsKeptPastTheSightStayOutOfTheScene)
{
    view->resize(760, 300);
    ASSERT_TRUE(processEventsUntil([&] { return view->rootObject()->height() == 300; }));
    auto* scroller = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("scroller"));
    auto* list = view->rootObject()->findChild<QQuickItem*>(QStringLiteral("cardList"));
    ASSERT_TRUE(scroller && list);
    // the list's part of the area follows the scroll a turn later
    const auto placed = [&] {
        QQuickItem* area = list->parentItem();
        const qreal sightTop = area->property("sightTop").toReal();
        return std::abs(list->y() - std::max(0.0, std::min(sightTop, area->height()))) < 0.5
               && std::abs(list->height() - std::max(1.0, scroller->height() + std::min(0.0, sightTop))) < 0.5;
    };
    const auto settled = [&] {
        return !QQuickTest::qIsPolishScheduled(view)
               && view->engine()->incubationController()->incubatingObjectCount() == 0 && cardsStacked(list)
               && placed();
    };
    // made cards by whether they are in the scene, and how far each lies from the window
    const auto cards = [&] {
        QList<QPair<bool, qreal>> out;
        for (QQuickItem* card : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (!card->objectName().startsWith(u"card-") || card->property("pooled").toBool())
                continue;
            const QRectF at = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
            out.append({card->isVisible(), std::max({0.0, -at.bottom(), at.top() - view->height()})});
        }
        return out;
    };
    const qreal reach = list->property("spacing").toReal() + TabNavigation::margin;
    for (const qreal scrolled : {0.0, 400.0}) {
        scroller->setProperty("contentY", scrolled);
        ASSERT_TRUE(processEventsUntil(settled)) << scrolled;
        int outside = 0;
        for (const auto& [inScene, distance] : cards()) {
            EXPECT_EQ(inScene, distance < reach) << scrolled << " " << distance;
            outside += !inScene;
        }
        EXPECT_GT(outside, 0) << "the list keeps cards made past its sight";
    }
}

class EmptyDayPageTest : public DayPageTest
{
protected:
    BusyDay shownDay() const override { return {}; }
};

TEST_F(EmptyDayPageTest, ShowsTheHotkeyHintTodayAndThePlainTextElsewhere)
{
    QQuickItem* chips = waitFor(QStringLiteral("hintChips"));
    ASSERT_TRUE(chips);
    EXPECT_EQ(chips->property("glyphs").toStringList(), QStringList({"Ctrl", "Alt", "Shift"}));
    EXPECT_FALSE(find("noTimeText")->isVisible());
    EXPECT_FALSE(find("dayEnded")->isVisible());
    saveScreenshots(QStringLiteral("day-empty"));

    defaults->setInteger(SettingsKeys::hotkeyModifiers, (1 << 18) | (1 << 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(chips->property("glyphs").toStringList(), QStringList({"Ctrl", "Super"}));

    synced->days().setRange(QStringLiteral("2024-04-29"), QStringLiteral("2024-05-02")); // today inside a range
    ASSERT_TRUE(processEventsUntil([&] { return find("noTimeText")->isVisible(); }));
    EXPECT_FALSE(chips->isVisible());
}

// A task opened today with no time yet shows as a "0s" card without the history
// toggle: its footer is as tall as its buttons, which stay inside the card's edge.
class UntimedTaskPageTest : public DayPageTest
{
protected:
    BusyDay shownDay() const override
    {
        BusyDay d;
        TaskModel t;
        t.id = QStringLiteral("U1");
        t.title = QStringLiteral("Read the brief");
        t.status = QStringLiteral("open");
        t.createdAt = t.updatedAt = QStringLiteral("2024-05-02T09:00:00.000Z");
        d.tasks << t;
        return d;
    }
};

TEST_F(UntimedTaskPageTest, AnUntimedCardDrawsItsButtonsInsideItsEdge)
{
    QQuickItem* card = waitFor(QStringLiteral("card-U1"));
    ASSERT_TRUE(card);
    EXPECT_EQ(textOf(card, QStringLiteral("duration")), QStringLiteral("0s"));
    EXPECT_FALSE(liveItemIn(card, QStringLiteral("activityToggle"))->isVisible());
    QQuickItem* remove = liveItemIn(card, QStringLiteral("deleteTask"));
    ASSERT_TRUE(remove);
    const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
    const QRectF button = remove->mapRectToScene(QRectF(0, 0, remove->width(), remove->height()));
    EXPECT_TRUE(cardRect.contains(button))
        << "the button's bottom at " << button.bottom() << ", the card's at " << cardRect.bottom();
}

} // namespace
