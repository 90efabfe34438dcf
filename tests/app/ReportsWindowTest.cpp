// The reports page in the composed app over three months of generated work: the
// chart's bars and the lists' rows against the engine's report, and each export
// read back by the readers the engine's tests use.
#include "app/Composition.h"
#include "net/TokenStore.h"
#include "platform/Paths.h"
#include "platform/SettingsKeys.h"
#include "platform/SqliteUserDefaults.h"
#include "platform/desktop/PortalFileChooser.h"
#include "reports/ExternalTool.h"
#include "reports/ReportComputation.h"
#include "reports/ReportPresentation.h"
#include "store/AppStore.h"
#include "store/DateUtils.h"
#include "store/TimeTick.h"
#include "support/EventLoop.h"
#include "support/FakeDesktop.h"
#include "support/FakeFileChooserPortal.h"
#include "support/FileContents.h"
#include "support/LogCapture.h"
#include "support/ManualClock.h"
#include "support/PrivateBus.h"
#include "support/QuickItems.h"
#include "ui/design/PacedParts.h"
#include "ui/design/SaveDialogModel.h"
#include "ui/design/ThemeManager.h"
#include "ui/design/ToneColor.h"
#include "ui/reports/ReportsPageModel.h"
#include "ui/shell/ContentViewModel.h"
#include "ui/shell/RootModel.h"

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtQuickTest/quicktest.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace {

const QTimeZone zone("Europe/Berlin");

// Three months of work, February to the 2nd of May 2024: eight tasks, two
// projects and two tasks without one, three entries a day.
struct Profile
{
    QList<TagModel> tags;
    QList<TaskModel> tasks;
    QList<TimeEntry> entries;

    Profile()
    {
        for (int i = 0; i < 2; ++i) {
            TagModel tag;
            tag.id = QStringLiteral("tag-%1").arg(i);
            tag.name = i == 0 ? QStringLiteral("Client Work") : QStringLiteral("Research");
            tag.colorIndex = i + 2;
            tag.createdAt = tag.updatedAt = QStringLiteral("2024-01-01T00:00:00.000Z");
            tags.append(tag);
        }
        for (int i = 0; i < 8; ++i) {
            TaskModel task;
            task.id = QStringLiteral("task-%1").arg(i);
            task.title = QStringLiteral("Task %1 ✍ %2").arg(i).arg(QString(i * 3, QLatin1Char('x')));
            task.status = QStringLiteral("open");
            task.colorIndex = i;
            if (i < 6)
                task.tagId = tags[i % 2].id;
            task.createdAt = task.updatedAt = QStringLiteral("2024-01-01T00:00:00.000Z");
            tasks.append(task);
        }
        int n = 0;
        for (QDate day(2024, 2, 1); day <= QDate(2024, 5, 2); day = day.addDays(1))
            for (int k = 0; k < 3; ++k, ++n) {
                const QDateTime start = QDateTime(day, QTime(8 + 3 * k, 7 * (n % 8)), zone);
                const qint64 ms = (15 + (n * 37) % 120) * 60'000 + (n % 50) * 1000;
                TimeEntry e;
                e.id = QStringLiteral("entry-%1").arg(n);
                e.taskId = tasks[(n * 5) % tasks.size()].id;
                e.startedAt = isoTimestamp(start);
                e.endedAt = isoTimestamp(start.addMSecs(ms));
                e.durationMs = ms;
                e.createdAt = e.startedAt;
                entries.append(e);
            }
    }

    // Written as the app keeps it, in rows stamped with their instants.
    void write(ManualClock& clock) const
    {
        SqliteUserDefaults defaults(Paths::defaultsFile());
        TimeTick tick(clock.now());
        AppStore store(AppStore::Dependencies{&defaults, &clock, &tick});
        store.start();
        store.save(SettingsKeys::tags, tags);
        store.save(SettingsKeys::tasks, tasks);
        store.save(SettingsKeys::timeEntries, entries);
        defaults.setBool(SettingsKeys::onboardingCompleted, true);
        defaults.setString(SettingsKeys::authEmail, QStringLiteral("ada.lovelace@example.com"));
    }

    ReportData report(const QString& from, const QString& to, ReportRange range,
                      std::optional<QString> project = {}) const
    {
        QHash<QString, TagModel> tagsById;
        for (const TagModel& t : tags)
            tagsById.insert(t.id, t);
        return computeReport(entries, TasksById(tasks), tagsById, {from, to, range, std::move(project)},
                             QDateTime(QDate(2024, 5, 2), QTime(15, 0), zone), zone);
    }
};

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

class ReportsWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Paths::setAppDataDirForTesting(dir.path());
        profile.write(clock);
        Composition::Inputs inputs;
        inputs.makeDesktop = [&](const UserDefaults&) {
            auto made = std::make_unique<FakeDesktop>(clock, dir.path() + QStringLiteral("/recordings"));
            made->keyring.putItem(QStringLiteral("pendro-tests"), TokenStore::tokenAccount, "session-token");
            desktop = made.get();
            adjustDesktop(*made);
            return made;
        };
        inputs.keychainService = QStringLiteral("pendro-tests");
        // A backend that refuses every connection at once: no pull changes the
        // profile while the figures settle.
        if (withBackend())
            inputs.backendUrl = QStringLiteral("https://127.0.0.1:9");
        app = std::make_unique<Composition>(std::move(inputs));
        ASSERT_TRUE(app->showWindow());
        window = app->window();
        ASSERT_TRUE(processEventsUntil(
            [&] { return app->store().isStarted() && app->root().root() != RootModel::Root::Starting; }));
        app->root().content()->selectSectionByName(QStringLiteral("reports"));
        ASSERT_TRUE(processEventsUntil([&] { return page() != nullptr; }));
        model = page()->property("model").value<ReportsPageModel*>();
        ASSERT_TRUE(model);
        settle();
    }
    void TearDown() override
    {
        app.reset();
        Paths::setAppDataDirForTesting(QString());
    }

    // Before the app is made of it.
    virtual void adjustDesktop(FakeDesktop&) {}
    // A build that names a backend (the assistant's views come with it); the
    // others are built without one.
    virtual bool withBackend() const { return false; }

    QQuickItem* page() const { return window->findChild<QQuickItem*>(QStringLiteral("reportsPage")); }
    ReportPeriod& period() const { return *model->period(); }
    PeriodExport& periodExport() const { return *model->periodExport(); }

    // The figures of the period and filter shown have arrived, are made (after the
    // page's first frame, their rows turns after the cards), shown and laid out.
    void settle()
    {
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem* loader = findItem(page(), QStringLiteral("figuresLoader"));
            QQuickItem* figures = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
            return !model->pending() && figures && figures->isVisible();
        }));
        QQuickTest::qWaitForPolish(window);
    }

    // What the page draws, against the engine's report of the same inputs.
    void expectShows(const ReportData& expected)
    {
        EXPECT_EQ(period().report().entries.size(), expected.entries.size());
        EXPECT_EQ(findItem(page(), QStringLiteral("totalText"))->property("text").toString(),
                  formatDuration(expected.totalMs));

        const ChartLayout chart = chartLayout(expected);
        EXPECT_EQ(findItem(page(), QStringLiteral("chartCard"))->isVisible(), !chart.bars.isEmpty());
        for (qsizetype i = 0; i <= chart.bars.size(); ++i) {
            QQuickItem* bar = findItem(page(), QStringLiteral("bar-%1").arg(i));
            if (i == chart.bars.size()) {
                EXPECT_FALSE(bar) << "one bar per bucket";
                break;
            }
            ASSERT_TRUE(bar) << i;
            const ChartBar& want = chart.bars[i];
            EXPECT_EQ(bar->property("barId").toString(), want.id);
            EXPECT_EQ(bar->property("label").toString(), want.label);
            EXPECT_EQ(bar->property("valueText").toString(), want.valueText);
            EXPECT_DOUBLE_EQ(bar->property("barHeight").toDouble(),
                             barHeight(want.totalMs, chart.maxMs, 120, want.minHeight));
            EXPECT_EQ(bar->property("segments").toList().size(), want.segments.size());
            // the drawn segments, top first, once their heights have moved to the period's
            for (qsizetype s = 0; s < want.segments.size(); ++s) {
                QQuickItem* segment = findItem(bar, QStringLiteral("segment-%1").arg(s));
                ASSERT_TRUE(segment) << i << " " << s;
                const double height = barHeight(want.segments[s].ms, chart.maxMs, 120, want.segments[s].minHeight);
                EXPECT_TRUE(processEventsUntil([&] { return qFuzzyCompare(segment->height(), height); }))
                    << i << " " << s << ": " << segment->height() << " for " << height;
                // the tone's mark on the card: its dot, unless that would not stand out
                EXPECT_EQ(segment->property("color").value<QColor>(),
                          ToneColor::mark(ToneColor::named(want.segments[s].tone).dot, app->theme().colors()));
            }
            if (chart.stacksSegments)
                EXPECT_FALSE(findItem(bar, QStringLiteral("segment-%1").arg(want.segments.size()))) << i;
        }

        for (qsizetype i = 0; i <= expected.byTag.size(); ++i) {
            QQuickItem* row = findItem(page(), QStringLiteral("projectRow-%1").arg(i));
            if (i == expected.byTag.size()) {
                EXPECT_FALSE(row);
                break;
            }
            ASSERT_TRUE(row) << i;
            const TagTotal& want = expected.byTag[i];
            EXPECT_EQ(row->property("name").toString(), want.tagName);
            EXPECT_EQ(row->property("durationText").toString(), formatReportDuration(want.totalMs));
            EXPECT_EQ(row->property("shareText").toString(), shareText(want.totalMs, expected.totalMs));
            EXPECT_EQ(findItem(row, QStringLiteral("name"))->property("textFormat").toInt(), int(Qt::PlainText));
        }

        const TaskListView tasks = taskListView(expected.byTask, period().showAllTasks());
        for (qsizetype i = 0; i <= tasks.visible.size(); ++i) {
            QQuickItem* row = findItem(page(), QStringLiteral("taskRow-%1").arg(i));
            if (i == tasks.visible.size()) {
                EXPECT_FALSE(row);
                break;
            }
            ASSERT_TRUE(row) << i;
            EXPECT_EQ(row->property("title").toString(), tasks.visible[i].title);
            EXPECT_EQ(row->property("durationText").toString(), formatReportDuration(tasks.visible[i].totalMs));
            EXPECT_EQ(findItem(row, QStringLiteral("title"))->property("textFormat").toInt(), int(Qt::PlainText));
        }
        EXPECT_EQ(findItem(page(), QStringLiteral("showMore"))->isVisible(), tasks.hiddenCount > 0);
        QQuickItem* total = findItem(page(), QStringLiteral("tasksTotalText"));
        EXPECT_EQ(total->property("text").toString(), formatReportDuration(expected.totalMs));
        // drawn in its place, also after the period changed, though it may lie below the fold
        const DrawnPixels drawn = drawnPixelsOf(window, total);
        EXPECT_EQ(drawn.outside, 0);
        if (total->mapRectToScene(total->boundingRect()).intersects(QRectF(QPointF(), window->size())))
            EXPECT_GT(drawn.inside, 10);
    }

    void screenshot(const QString& name)
    {
        QDir().mkpath(QStringLiteral(PENDRO_SCREENSHOT_DIR));
        for (const char* mode : {"light", "dark"}) {
            app->theme().setMode(QString::fromLatin1(mode));
            QQuickTest::qWaitForPolish(window);
            window->grabWindow().save(
                QStringLiteral(PENDRO_SCREENSHOT_DIR "/%1-%2.png").arg(name, QLatin1String(mode)));
        }
        app->theme().setMode(QStringLiteral("light"));
    }

    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2024, 5, 2), QTime(15, 0), zone), zone};
    Profile profile;
    FakeDesktop* desktop = nullptr;
    std::unique_ptr<Composition> app;
    QQuickWindow* window = nullptr;
    ReportsPageModel* model = nullptr;
};

} // namespace

TEST_F(ReportsWindowTest, MonthQuarterAndCustomRangeFilteredByProjectAndUntagged)
{
    // the current month, most of it still to come
    EXPECT_EQ(period().rangeFrom(), "2024-05-01");
    EXPECT_EQ(findItem(page(), QStringLiteral("periodLabel"))->property("text").toString(), "May 1 to May 31");
    EXPECT_TRUE(findItem(page(), QStringLiteral("nextButton"))->property("enabled").toBool() == false);
    expectShows(profile.report("2024-05-01", "2024-05-31", ReportRange::Month));
    screenshot(QStringLiteral("reports-month"));

    // the previous month, read from the stored history
    period().stepRange(-1);
    settle();
    expectShows(profile.report("2024-04-01", "2024-04-30", ReportRange::Month));
    EXPECT_TRUE(findItem(page(), QStringLiteral("nextButton"))->property("enabled").toBool());

    period().selectRange(QStringLiteral("quarter"));
    settle();
    expectShows(profile.report("2024-04-01", "2024-06-30", ReportRange::Quarter));
    period().stepRange(-1);
    settle();
    const ReportData quarter = profile.report("2024-01-01", "2024-03-31", ReportRange::Quarter);
    expectShows(quarter);
    EXPECT_GT(quarter.byTask.size(), 6);
    QMetaObject::invokeMethod(findItem(page(), QStringLiteral("showMore")), "clicked");
    QQuickTest::qWaitForPolish(window);
    expectShows(quarter);
    screenshot(QStringLiteral("reports-quarter"));

    period().selectRange(QStringLiteral("custom"));
    period().setCustomFrom(QDateTime(QDate(2024, 2, 10), QTime(9, 0), zone));
    period().setCustomTo(QDateTime(QDate(2024, 3, 20), QTime(9, 0), zone));
    settle();
    EXPECT_TRUE(findItem(page(), QStringLiteral("customRow"))->isVisible());
    EXPECT_FALSE(findItem(page(), QStringLiteral("stepRow"))->isVisible());
    expectShows(profile.report("2024-02-10", "2024-03-20", ReportRange::Custom));
    // the fields write their days as the period beside them does
    EXPECT_EQ(findItem(page(), QStringLiteral("customPeriodLabel"))->property("text").toString(), "Feb 10 to Mar 20");
    for (const auto& [field, shown] : {std::pair{"customFrom", "Feb 10, 2024"}, std::pair{"customTo", "Mar 20, 2024"}})
        EXPECT_EQ(findItem(findItem(page(), QString::fromLatin1(field)), QStringLiteral("dateText"))
                      ->property("text")
                      .toString(),
                  QLatin1String(shown));
    screenshot(QStringLiteral("reports-custom"));

    // a project, then the tasks without one
    model->filter()->select(QStringLiteral("tag-1"));
    settle();
    EXPECT_EQ(findItem(page(), QStringLiteral("filterLabel"))->property("text").toString(), "Research");
    expectShows(profile.report("2024-02-10", "2024-03-20", ReportRange::Custom, QStringLiteral("tag-1")));
    model->filter()->select(untaggedKey);
    settle();
    EXPECT_EQ(findItem(page(), QStringLiteral("filterLabel"))->property("text").toString(), "Untagged");
    expectShows(profile.report("2024-02-10", "2024-03-20", ReportRange::Custom, untaggedKey));
    screenshot(QStringLiteral("reports-custom-untagged"));

    // a short custom range: stacked daily bars
    model->filter()->select(std::nullopt);
    period().setCustomFrom(QDateTime(QDate(2024, 3, 11), QTime(9, 0), zone));
    period().setCustomTo(QDateTime(QDate(2024, 3, 17), QTime(9, 0), zone));
    settle();
    const ReportData week = profile.report("2024-03-11", "2024-03-17", ReportRange::Custom);
    ASSERT_EQ(week.strategy, BucketStrategy::DailyWeekLabeled);
    expectShows(week);
    screenshot(QStringLiteral("reports-week"));

    // the week before: the stacked bars move to its figures
    period().setCustomFrom(QDateTime(QDate(2024, 3, 4), QTime(9, 0), zone));
    period().setCustomTo(QDateTime(QDate(2024, 3, 10), QTime(9, 0), zone));
    settle();
    expectShows(profile.report("2024-03-04", "2024-03-10", ReportRange::Custom));

    // the filter's list opens below the field, its surface as tall as its rows
    model->filter()->toggle();
    QObject* menu = page()->findChild<QObject*>(QStringLiteral("filterMenu"));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }));
    // its rows are made as it opens, and laid out before it is drawn
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    const auto* content = menu->property("contentItem").value<QQuickItem*>();
    const auto* surface = menu->property("background").value<QQuickItem*>();
    ASSERT_TRUE(content && surface);
    EXPECT_GT(content->implicitHeight(), 40);
    EXPECT_EQ(menu->property("height").toReal(), content->implicitHeight());
    EXPECT_EQ(surface->height(), content->implicitHeight());
    screenshot(QStringLiteral("reports-filter-open"));
    model->filter()->toggle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->property("visible").toBool(); }));
}

// On the 31st of a 31-day month the custom dates span the month shown: a click on
// Custom still selects it and brings its date fields.
TEST_F(ReportsWindowTest, CustomChosenOnTheLastDayOfALongMonthShowsItsDates)
{
    clock.setNow(QDateTime(QDate(2024, 5, 31), QTime(15, 0), zone));
    // a page made anew starts from that day
    app->root().content()->selectSectionByName(QStringLiteral("home"));
    // as the app's own event loop would, deletions asked for are carried out
    ASSERT_TRUE(processEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page() == nullptr;
    }));
    app->root().content()->selectSectionByName(QStringLiteral("reports"));
    ASSERT_TRUE(processEventsUntil([&] { return page() != nullptr; }));
    model = page()->property("model").value<ReportsPageModel*>();
    ASSERT_TRUE(model);
    settle();
    EXPECT_EQ(period().rangeFrom(), "2024-05-01");
    EXPECT_EQ(period().rangeTo(), "2024-05-31");

    // the last of the five segments
    QQuickItem* picker = findItem(page(), QStringLiteral("periodPicker"));
    ASSERT_TRUE(picker);
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    const qreal segment = picker->property("segmentWidth").toReal();
    QTest::mouseClick(window, Qt::LeftButton, {},
                      picker->mapToScene(QPointF(picker->width() - 3 - segment / 2, picker->height() / 2)).toPoint());
    EXPECT_EQ(period().rangeText(), "custom");
    EXPECT_EQ(picker->property("selection").toString(), "custom");
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* fields = findItem(page(), QStringLiteral("customRow"));
        return fields && fields->isVisible();
    }));
    EXPECT_FALSE(findItem(page(), QStringLiteral("stepRow"))->isVisible());
    EXPECT_TRUE(findItem(page(), QStringLiteral("customFrom")));
    EXPECT_TRUE(findItem(page(), QStringLiteral("customTo")));
    settle();
    expectShows(profile.report("2024-05-01", "2024-05-31", ReportRange::Custom));
}

TEST_F(ReportsWindowTest, EachExportIsReadBackFromWhereTheSavePanelSaidToPutIt)
{
    SKIP_WITHOUT("python3");
    SKIP_WITHOUT("jq");
    SKIP_WITHOUT("pdftotext");
    period().stepRange(-1);
    model->filter()->select(QStringLiteral("tag-0"));
    settle();
    const ReportData april = profile.report("2024-04-01", "2024-04-30", ReportRange::Month, QStringLiteral("tag-0"));
    ASSERT_FALSE(april.entries.isEmpty());

    const QString out = dir.filePath(QStringLiteral("exports"));
    QDir().mkpath(out);
    for (const char* format : {"CSV", "JSON", "PDF"}) {
        const QString path = out + QStringLiteral("/april.") + QString::fromLatin1(format).toLower();
        desktop->saves.answer = path;
        QQuickItem* button = findItem(page(), QStringLiteral("export") + QString::fromLatin1(format));
        ASSERT_TRUE(button && button->isEnabled()) << format;
        QMetaObject::invokeMethod(button, "clicked");
        EXPECT_EQ(desktop->saves.proposedNames.last(),
                  QStringLiteral("pendro-client-work-2024-04-01_2024-04-30.") + QString::fromLatin1(format).toLower());
        ASSERT_TRUE(QFile::exists(path)) << format;
    }
    EXPECT_EQ(periodExport().errorText(), QString());

    // CSV: a header and one row per entry, by Python's reader
    const auto csv =
        runTool(QStringLiteral("python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import csv, sys\n"
                                "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                                "print(len(rows) - 1, rows[1][1])\n"),
                 out + QStringLiteral("/april.csv")});
    ASSERT_TRUE(csv.ok) << csv.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(csv.out.trimmed()), QStringLiteral("%1 Client Work").arg(april.entries.size()));

    // JSON: the entries by jq
    QFile json(out + QStringLiteral("/april.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const auto jq =
        runTool(QStringLiteral("jq"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "[.entries_count, (.entries | length), .date_range.from, ([.entries[].project_name] | unique)]")},
                json.readAll());
    ASSERT_TRUE(jq.ok) << jq.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(jq.out.trimmed()),
              QStringLiteral("[%1,%1,\"2024-04-01\",[\"Client Work\"]]").arg(april.entries.size()));

    // PDF: its text by pdftotext
    const auto pdf = runTool(QStringLiteral("pdftotext"),
                             {QStringLiteral("-layout"), out + QStringLiteral("/april.pdf"), QStringLiteral("-")});
    ASSERT_TRUE(pdf.ok) << pdf.err.toStdString();
    const QString text = QString::fromUtf8(pdf.out);
    EXPECT_TRUE(text.contains(QStringLiteral("Client Work"))) << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Task 0"))) << text.left(400).toStdString();
}

class ReportsWithAssistantTest : public ReportsWindowTest
{
protected:
    bool withBackend() const override { return true; }
};

// Made a part per turn, the page still shows whole from its first frame on: its
// header never without the controls below it, the question bar among them.
TEST_F(ReportsWithAssistantTest, OpenedAgainThePageShowsWholeFromItsFirstFrame)
{
    // chosen from an event, as a click is: the page left is deleted once it returns
    ContentViewModel* content = app->root().content();
    const auto choose = [content](const QString& section) {
        QMetaObject::invokeMethod(
            content, [content, section] { content->selectSectionByName(section); }, Qt::QueuedConnection);
    };
    choose(QStringLiteral("home"));
    ASSERT_TRUE(processEventsUntil([&] { return page() == nullptr; }));

    int framesShown = 0;
    QStringList missing;
    QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
        QQuickItem* shown = page();
        QQuickItem* header = shown ? findItem(shown, QStringLiteral("headerTitle")) : nullptr;
        if (!header || !header->isVisible())
            return;
        ++framesShown;
        for (const char* name :
             {"filterField", "exportCSV", "periodPicker", "periodLabel", "nextButton", "questionBarSlot"}) {
            QQuickItem* part = findItem(shown, QString::fromLatin1(name));
            if (!part || !part->isVisible())
                missing << QString::fromLatin1(name);
        }
    });
    choose(QStringLiteral("reports"));
    ASSERT_TRUE(processEventsUntil([&] { return framesShown > 0; }));
    EXPECT_EQ(missing, QStringList());
    // its parts kept out of the turns of the window's frames
    auto* parts = page()->findChild<PacedParts*>();
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->window(), window);
}

namespace {

// The app on a session bus of its own on which nothing answers for the desktop's
// file chooser: the real portal client asks, finds nobody, and the window's own
// save dialog asks instead.
class ReportsWithoutPortalTest : public ReportsWindowTest
{
protected:
    void adjustDesktop(FakeDesktop& made) override
    {
        ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon";
        portal = std::make_unique<PortalFileChooser>(QDBusConnection::connectToBus(bus.address(), busName));
        made.files = portal.get();
    }
    void TearDown() override
    {
        ReportsWindowTest::TearDown();
        portal.reset();
        QDBusConnection::disconnectFromBus(busName);
    }

    SaveDialogModel* dialog() const { return window->property("saveDialog").value<SaveDialogModel*>(); }
    QQuickItem* dialogPart(const QString& name) const
    {
        // the dialog shown now: one closed before may wait for its deletion
        QObject* loader = window->findChild<QObject*>(QStringLiteral("saveDialogLoader"));
        QObject* popup = loader ? loader->property("item").value<QObject*>() : nullptr;
        QQuickItem* content = popup ? popup->property("contentItem").value<QQuickItem*>() : nullptr;
        return content ? findItem(content, name) : nullptr;
    }
    void press(const char* format)
    {
        QQuickItem* button = findItem(page(), QStringLiteral("export") + QString::fromLatin1(format));
        ASSERT_TRUE(button && button->isEnabled()) << format;
        QMetaObject::invokeMethod(button, "clicked");
    }
    // The export's own dialog is up, open in `folder`.
    void dialogShowsIn(const QString& folder)
    {
        ASSERT_TRUE(processEventsUntil([&] {
            QQuickItem* field = dialogPart(QStringLiteral("saveName"));
            return dialog()->asking() && field && field->isVisible();
        })) << "the app's own save dialog did not show";
        dialog()->setFolder(folder);
    }
    void click(const char* part)
    {
        QQuickItem* button = dialogPart(QString::fromLatin1(part));
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled()) << part;
        QMetaObject::invokeMethod(button, "clicked");
    }

    static inline const QString busName = QStringLiteral("no-portal");
    PrivateBus bus;
    std::unique_ptr<PortalFileChooser> portal;
};

} // namespace

// Where no portal answers, the export is not lost in silence: the app's own dialog
// lists the folders and the files of the type, proposes the name, saves there, and
// asks before it replaces a file.
TEST_F(ReportsWithoutPortalTest, TheAppsOwnDialogSavesWhereNoPortalAnswers)
{
    period().stepRange(-1);
    settle();
    const QString out = dir.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(out + QStringLiteral("/March")));
    writeFile(out + QStringLiteral("/earlier.csv"), "earlier");
    writeFile(out + QStringLiteral("/notes.txt"), "notes");

    press("CSV");
    dialogShowsIn(out);
    const QVariantList expected = {
        QVariantMap{{QStringLiteral("name"), QStringLiteral("March")}, {QStringLiteral("folder"), true}},
        QVariantMap{{QStringLiteral("name"), QStringLiteral("earlier.csv")}, {QStringLiteral("folder"), false}}};
    EXPECT_EQ(dialog()->entries(), expected);
    EXPECT_EQ(dialogPart(QStringLiteral("saveName"))->property("text").toString(), "pendro-2024-04-01_2024-04-30.csv");
    EXPECT_EQ(dialogPart(QStringLiteral("saveType"))->property("text").toString(), "Comma-separated values (*.csv)");
    click("saveAccept");
    const QString saved = out + QStringLiteral("/pendro-2024-04-01_2024-04-30.csv");
    ASSERT_TRUE(processEventsUntil([&] { return !dialog()->asking() && QFile::exists(saved); }));
    EXPECT_TRUE(fileContents(saved).startsWith("date,project,"));
    EXPECT_EQ(periodExport().errorText(), QString());

    // Again: the dialog opens where the last file went, and the name is taken.
    writeFile(saved, "kept until replaced");
    press("CSV");
    ASSERT_TRUE(processEventsUntil([&] { return dialog()->asking(); }));
    EXPECT_EQ(dialog()->folder(), out);
    click("saveAccept");
    ASSERT_TRUE(processEventsUntil([&] {
        QQuickItem* message = dialogPart(QStringLiteral("saveReplaceMessage"));
        return message && message->isVisible();
    }));
    EXPECT_EQ(dialogPart(QStringLiteral("saveReplaceMessage"))->property("text").toString(),
              "\u201Cpendro-2024-04-01_2024-04-30.csv\u201D already exists. Do you want to replace it?");
    EXPECT_EQ(fileContents(saved), "kept until replaced");
    click("saveReplaceButton");
    EXPECT_TRUE(
        processEventsUntil([&] { return !dialog()->asking() && fileContents(saved).startsWith("date,project,"); }));

    // A typed name without the extension gets it; a cancel writes nothing.
    press("JSON");
    dialogShowsIn(out);
    dialog()->setName(QStringLiteral("april"));
    click("saveAccept");
    EXPECT_TRUE(
        processEventsUntil([&] { return !dialog()->asking() && QFile::exists(out + QStringLiteral("/april.json")); }));
    press("PDF");
    dialogShowsIn(out);
    click("saveCancel");
    ASSERT_TRUE(processEventsUntil([&] { return !dialog()->asking(); }));
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/pendro-2024-04-01_2024-04-30.pdf")));
    EXPECT_EQ(periodExport().errorText(), QString());
}

// The figures' parts that go while the page still makes them (the chart's bars
// lose their project segments as a project filter comes in, and get them back)
// leave the figures to show whole once the rest are made: the page never stays
// without its total, chart and lists.
TEST_F(ReportsWindowTest, PartsThatGoWhileTheyAreMadeLeaveTheFiguresWhole)
{
    const auto figures = [&]() -> QQuickItem* {
        QQuickItem* loader = page() ? findItem(page(), QStringLiteral("figuresLoader")) : nullptr;
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    };
    LogCapture log;
    const std::optional<QString> filters[] = {QStringLiteral("tag-1"), std::nullopt};
    for (const std::optional<QString>& filter : filters) {
        SCOPED_TRACE(filter.value_or(QStringLiteral("all")).toStdString());
        QPointer<QQuickItem> left = page();
        app->root().content()->selectSectionByName(QStringLiteral("home"));
        ASSERT_TRUE(processEventsUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page left goes
            return left.isNull();
        }));
        app->root().content()->selectSectionByName(QStringLiteral("reports"));
        ASSERT_TRUE(processEventsUntil([&] { return figures() != nullptr; }));
        model = page()->property("model").value<ReportsPageModel*>();
        // most often while its parts are made (a fast turn may have made them all)
        model->filter()->select(filter);
        settle();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(
            findItem(page(), QStringLiteral("totalText"))->property("text").toString(),
            formatDuration(
                profile.report(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"), ReportRange::Month, filter)
                    .totalMs));
    }
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(u"DelegateModel")) << line.toStdString();
}

// A change that takes rows away while the figures' rows are still being made (the
// lists lose the rows of the projects filtered out, before those rows were made)
// leaves the figures to show whole, with the rows of the report that came.
TEST_F(ReportsWindowTest, RowsTakenAwayBeforeTheyAreMadeLeaveTheFiguresWhole)
{
    const ReportData all =
        profile.report(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"), ReportRange::Month);
    ASSERT_GE(all.byTag.size(), 2);
    const auto rowsThere = [&](qsizetype from) {
        qsizetype there = 0;
        for (qsizetype i = from; i < all.byTag.size(); ++i)
            there += findItem(page(), QStringLiteral("projectRow-%1").arg(i)) != nullptr;
        return there;
    };
    QPointer<QQuickItem> left = page();
    app->root().content()->selectSectionByName(QStringLiteral("home"));
    ASSERT_TRUE(processEventsUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return left.isNull();
    }));

    // The engine makes what it makes asynchronously only when this test says so.
    struct HeldIncubation : QQmlIncubationController
    {
    } held;
    QQmlIncubationController* paced = app->engine().incubationController();
    app->engine().setIncubationController(&held);
    auto restore = qScopeGuard([&] { app->engine().setIncubationController(paced); });

    app->root().content()->selectSectionByName(QStringLiteral("reports"));
    // an object at a time, until a project's row is there and one of those the
    // filter takes away is not yet
    ASSERT_TRUE(processEventsUntil([&] {
        if (held.incubatingObjectCount() > 0)
            held.incubateFor(0);
        return page() && rowsThere(0) > 0 && rowsThere(1) < all.byTag.size() - 1;
    }));
    model = page()->property("model").value<ReportsPageModel*>();
    model->filter()->select(QStringLiteral("tag-1"));
    ASSERT_TRUE(processEventsUntil([&] { return !model->pending() && model->projects()->count() == 1; }));
    ASSERT_TRUE(processEventsUntil([&] {
        held.incubateFor(5);
        return held.incubatingObjectCount() == 0;
    }));
    restore.dismiss();
    app->engine().setIncubationController(paced);

    settle();
    ASSERT_FALSE(HasFatalFailure());
    expectShows(profile.report(QStringLiteral("2024-05-01"), QStringLiteral("2024-05-31"), ReportRange::Month,
                               QStringLiteral("tag-1")));
}

// The chart writes all its labels at one size, the largest at which the widest
// fits its column: in a narrow window too, and for each period's labels.
TEST_F(ReportsWindowTest, TheChartsLabelsShareOneSize)
{
    bool narrowed = false;
    for (const int width : {1400, 760}) {
        window->resize(width, 900);
        for (const char* range : {"year", "quarter", "month"}) {
            SCOPED_TRACE(std::to_string(width) + " " + range);
            period().selectRange(QString::fromLatin1(range));
            settle();
            ASSERT_FALSE(HasFatalFailure());
            QQuickItem* chart = findItem(page(), QStringLiteral("chartBars"));
            ASSERT_TRUE(chart);
            QList<int> sizes;
            for (int i = 0;; ++i) {
                QQuickItem* bar = findItem(chart, QStringLiteral("bar-%1").arg(i));
                if (!bar)
                    break;
                QQuickItem* label = findItem(bar, QStringLiteral("barLabel"));
                if (label->property("text").toString().trimmed().isEmpty())
                    continue;
                const int size =
                    label->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
                sizes.append(size);
                if (size > 7) {
                    EXPECT_LE(label->property("contentWidth").toReal(), label->width() + 0.5)
                        << label->property("text").toString().toStdString();
                }
            }
            ASSERT_FALSE(sizes.isEmpty());
            EXPECT_EQ(std::ranges::count(sizes, sizes.first()), sizes.size()) << "one size in one chart";
            narrowed = narrowed || sizes.first() < 10;
        }
    }
    EXPECT_TRUE(narrowed) << "some chart's labels were made smaller to fit";
}

// Return in the name field is Save: a name taken asks first, with the keyboard on
// "Cancel"; Return there keeps the file and goes back to the name, Tab and Return
// on "Replace" replaces it.
TEST_F(ReportsWithoutPortalTest, ReturnInTheNameFieldAsksAsSaveDoes)
{
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    period().stepRange(-1);
    settle();
    const QString out = dir.filePath(QStringLiteral("exports"));
    ASSERT_TRUE(QDir().mkpath(out));
    const QString saved = out + QStringLiteral("/pendro-2024-04-01_2024-04-30.csv");
    writeFile(saved, "kept until replaced");

    press("CSV");
    dialogShowsIn(out);
    QQuickItem* name = dialogPart(QStringLiteral("saveName"));
    const auto typingInName = [&] {
        for (QQuickItem* at = window->activeFocusItem(); at; at = at->parentItem())
            if (at == name)
                return true;
        return false;
    };
    ASSERT_TRUE(processEventsUntil(typingInName)) << "the name field has the keyboard";
    QTest::keyClick(window, Qt::Key_Return);
    QQuickItem* message = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return (message = dialogPart(QStringLiteral("saveReplaceMessage"))) && message->isVisible();
    })) << "Return asks";
    EXPECT_TRUE(dialog()->asking());
    EXPECT_TRUE(dialogPart(QStringLiteral("saveKeep"))->hasActiveFocus());
    EXPECT_EQ(fileContents(saved), "kept until replaced");

    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return !message->isVisible(); }));
    EXPECT_TRUE(dialog()->asking()) << "the dialog stays for another name";
    EXPECT_TRUE(processEventsUntil(typingInName)) << "the keyboard back in the name";
    EXPECT_EQ(fileContents(saved), "kept until replaced");

    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return message->isVisible(); }));
    QTest::keyClick(window, Qt::Key_Tab);
    EXPECT_TRUE(dialogPart(QStringLiteral("saveReplaceButton"))->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(
        processEventsUntil([&] { return !dialog()->asking() && fileContents(saved).startsWith("date,project,"); }));
}

// A place the system refuses to write is said, with the system's reason, under the
// page's controls.
TEST_F(ReportsWithoutPortalTest, ARefusedWriteShowsTheSystemsReason)
{
    struct Case
    {
        const char* name;
        std::function<void(const QString& folder)> spoil; // while the dialog shows the folder
        bool rootWritesAnyway;
    };
    const QList<Case> cases = {
        {"the folder removed while the dialog showed it",
         [](const QString& folder) { QDir(folder).removeRecursively(); }, false},
        {"a read-only folder",
         [](const QString& folder) { QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.rootWritesAnyway && ::geteuid() == 0)
            continue;
        const QString folder = dir.filePath(QStringLiteral("refused-") + QString::number(&c - cases.data()));
        ASSERT_TRUE(QDir().mkpath(folder));
        press("JSON");
        dialogShowsIn(folder);
        c.spoil(folder);
        click("saveAccept");
        ASSERT_TRUE(processEventsUntil([&] { return !dialog()->asking() && !periodExport().errorText().isEmpty(); }));
        const QString error = periodExport().errorText();
        EXPECT_TRUE(error.startsWith("Couldn't save the JSON file: ")) << error.toStdString();
        EXPECT_GT(error.size(), QString("Couldn't save the JSON file: ").size());
        QQuickItem* shown = findItem(page(), QStringLiteral("exportError"));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(processEventsUntil([&] { return shown->isVisible(); }));
        EXPECT_EQ(shown->property("message").toString(), error);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

namespace {

// The app with a stand-in for the desktop's file chooser portal on its own bus.
class ReportsWithPortalTest : public ReportsWithoutPortalTest
{
protected:
    void adjustDesktop(FakeDesktop& made) override
    {
        ReportsWithoutPortalTest::adjustDesktop(made);
        standInBus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), standInName));
        standIn = std::make_unique<FakeFileChooserPortal>(*standInBus);
        ASSERT_TRUE(standInBus->registerObject(FakePortal::path, standIn.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(standInBus->registerService(FakePortal::service));
    }
    void TearDown() override
    {
        ReportsWithoutPortalTest::TearDown();
        standIn.reset();
        standInBus.reset();
        QDBusConnection::disconnectFromBus(standInName);
    }

    static inline const QString standInName = QStringLiteral("stand-in-portal");
    std::unique_ptr<QDBusConnection> standInBus;
    std::unique_ptr<FakeFileChooserPortal> standIn;
};

} // namespace

// The portal is asked for the window, with the format's one type; its cancel is
// the user's and says nothing; its choice is written.
TEST_F(ReportsWithPortalTest, ThePortalIsAskedAndItsCancelStaysSilent)
{
    period().stepRange(-1);
    settle();
    QSignalSpy ownDialog(dialog(), &SaveDialogModel::askingChanged);
    standIn->response = 1;
    press("PDF");
    ASSERT_TRUE(processEventsUntil([&] { return standIn->calls == 1; }));
    EXPECT_EQ(standIn->title, "Export Report");
    EXPECT_EQ(standIn->options.value(QStringLiteral("current_name")).toString(), "pendro-2024-04-01_2024-04-30.pdf");
    const PortalFileFilter pdf{QStringLiteral("PDF"),
                               {{0, QStringLiteral("*.pdf")}, {1, QStringLiteral("application/pdf")}}};
    EXPECT_EQ(standIn->filters, QList<PortalFileFilter>{pdf});
    EXPECT_EQ(standIn->currentFilter, pdf);
    // the window has no X11 id here (offscreen): none is named
    EXPECT_EQ(standIn->parentWindow, "");

    // A press while a question is open starts nothing; once the cancel has ended the
    // first export (without the app's own dialog, without a message), one does.
    const QString chosen = dir.filePath(QStringLiteral("chosen.pdf"));
    standIn->response = 0;
    standIn->uris = {QUrl::fromLocalFile(chosen).toString()};
    ASSERT_TRUE(processEventsUntil([&] {
        if (standIn->calls < 2)
            press("PDF");
        return standIn->calls == 2 && QFile::exists(chosen);
    }));
    EXPECT_EQ(ownDialog.count(), 0);
    EXPECT_EQ(periodExport().errorText(), QString());
    EXPECT_TRUE(fileContents(chosen).startsWith("%PDF"));
}
