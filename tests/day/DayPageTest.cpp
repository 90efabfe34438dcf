#include "BusyDay.h"
#include "store/SyncedStoreFixture.h"
#include "support/EventLoop.h"
#include "support/MemoryUserDefaults.h"
#include "platform/AppearanceSource.h"
#include "ui/day/DayView.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/LocalCalendar.h"
#include "ui/design/ThemeManager.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QQuickItem* findIn(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findIn(child, name))
            return found;
    return nullptr;
}

// The day page in a window, over a store of a busy day in a real SQLite file with
// its outbox.
class DayPageTest : public SyncedStoreFixture
{
protected:
    void SetUp() override
    {
        SyncedStoreFixture::SetUp();
        DesignFonts::load();
        const BusyDay d = emptyDay() ? BusyDay{} : BusyDay::make();
        Store& s = openWith(d.tasks, d.entries, d.logs, d.tags);
        tick.setNow(clock.now());
        calendar = std::make_unique<LocalCalendar>(&clock, QLocale(QLocale::English, QLocale::UnitedStates));
        day = std::make_unique<DayView>(DayView::Dependencies{&s, &tick, &clock, calendar.get(), defaults.get()});
        theme = std::make_unique<ThemeManager>(&themeDefaults, &desktop);
        theme->setMode(QStringLiteral("light"));
        view = std::make_unique<QQuickView>();
        view->engine()->addImportPath(QStringLiteral("qrc:/"));
        view->setInitialProperties({{QStringLiteral("theme"), QVariant::fromValue(theme.get())},
                                    {QStringLiteral("day"), QVariant::fromValue(day.get())}});
        view->setSource(QUrl::fromLocalFile(QStringLiteral(PENDRO_DAY_TESTS_DIR "/DayPageHost.qml")));
        ASSERT_EQ(view->status(), QQuickView::Ready) << view->errors().value(0).toString().toStdString();
        view->resize(760, 2000);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        day.reset();
        SyncedStoreFixture::TearDown();
    }

    virtual bool emptyDay() const { return false; }
    QQuickItem* find(const QString& name) { return findIn(view->contentItem(), name); } // popups live in the overlay
    QQuickItem* waitFor(const QString& name)
    {
        QQuickItem* item = nullptr;
        processEventsUntil([&] { return (item = find(name)) && item->isVisible(); });
        return item;
    }
    void click(QQuickItem* item)
    {
        ASSERT_TRUE(item);
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void saveScreenshots(const QString& name)
    {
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

    MemoryUserDefaults themeDefaults;
    AppearanceSource desktop;
    std::unique_ptr<ThemeManager> theme;
    std::unique_ptr<LocalCalendar> calendar;
    std::unique_ptr<DayView> day;
    std::unique_ptr<QQuickView> view;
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
    click(findIn(card, "activityToggle"));
    ASSERT_TRUE(processEventsUntil([&] { return findIn(card, "history")->isVisible(); }));
    ASSERT_TRUE(findIn(card, "switchRow-E1"));
    ASSERT_TRUE(findIn(card, "switchRow-E9"));
    saveScreenshots(QStringLiteral("day-busy"));

    // E9 opened by S9, which has no reason: add one.
    QQuickItem* editor = findIn(card, "reasonEditor-S9");
    ASSERT_TRUE(editor);
    click(findIn(editor, "addReason"));
    QQuickItem* field = findIn(editor, "reasonField");
    ASSERT_TRUE(processEventsUntil([&] { return field->isVisible(); }));
    field->setProperty("text", QStringLiteral("  Waiting on CI  "));
    // A refresh of the store keeps the draft of a card that stays.
    day->resume("T3");
    QCoreApplication::processEvents();
    card = find("card-T1");
    editor = findIn(card, "reasonEditor-S9");
    ASSERT_TRUE(editor && editor->property("editing").toBool());
    EXPECT_EQ(findIn(editor, "reasonField")->property("text"), "  Waiting on CI  ");
    forgetSideEffects();
    click(findIn(editor, "saveReason"));
    QCoreApplication::processEvents();
    const QList<SwitchLog> logs = stored<SwitchLog>(AppStore::logsKey);
    const auto s9 = std::find_if(logs.cbegin(), logs.cend(), [](const SwitchLog& l) { return l.id == "S9"; });
    ASSERT_NE(s9, logs.cend());
    EXPECT_EQ(s9->reason, std::optional(QStringLiteral("Waiting on CI")));
    EXPECT_EQ(queued(), QStringList({R"(PATCH /switch-logs/S9 {"reason":"Waiting on CI"})"}));

    // Cancel stores nothing and leaves the next opening empty.
    editor = findIn(card, "reasonEditor-S17");
    ASSERT_TRUE(editor);
    click(findIn(editor, "addReason"));
    findIn(editor, "reasonField")->setProperty("text", QStringLiteral("never mind"));
    click(findIn(editor, "cancelReason"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->property("editing").toBool());
    EXPECT_TRUE(queued().size() == 1);
    click(findIn(editor, "addReason"));
    EXPECT_EQ(findIn(editor, "reasonField")->property("text"), "");

    // Yesterday, from the calendar.
    view->rootObject()->property("page").value<QObject*>()->setProperty("calendarOpen", true);
    QQuickItem* pick = waitFor(QStringLiteral("pick-Yesterday"));
    click(pick);
    ASSERT_TRUE(processEventsUntil([&] { return find("card-Y1") && day->cards()->rowCount() == 2; }));
    EXPECT_TRUE(find("card-Y2"));
    EXPECT_EQ(synced->currentDate(), "2024-05-01");
}

class EmptyDayPageTest : public DayPageTest
{
protected:
    bool emptyDay() const override { return true; }
};

TEST_F(EmptyDayPageTest, ShowsTheHotkeyHintTodayAndThePlainTextElsewhere)
{
    QQuickItem* chips = waitFor(QStringLiteral("hintChips"));
    ASSERT_TRUE(chips);
    EXPECT_EQ(chips->property("glyphs").toStringList(), QStringList({"Ctrl", "Alt", "Shift"}));
    EXPECT_FALSE(find("noTimeText")->isVisible());
    EXPECT_FALSE(find("dayEnded")->isVisible());
    saveScreenshots(QStringLiteral("day-empty"));

    defaults->setInteger(DayView::hotkeyKey, (1 << 18) | (1 << 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(chips->property("glyphs").toStringList(), QStringList({"Ctrl", "Super"}));

    synced->setRange(QStringLiteral("2024-04-29"), QStringLiteral("2024-05-02")); // today inside a range
    ASSERT_TRUE(processEventsUntil([&] { return find("noTimeText")->isVisible(); }));
    EXPECT_FALSE(chips->isVisible());
}

} // namespace
