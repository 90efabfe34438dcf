// Where an export goes: the portal's file chooser asked on a private bus, its
// answer waited for without blocking, and only a local file taken. No portal to
// ask is told apart from the user's cancel.
#include "platform/desktop/PortalFileChooser.h"
#include "support/EventLoop.h"
#include "support/FakeFileChooserPortal.h"

#include <QTimer>

namespace {

class PortalFileChooserTest : public FakePortalTest
{
protected:
    void SetUp() override
    {
        FakePortalTest::SetUp();
        if (IsSkipped())
            return;
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-chooser")));
        chooser = std::make_unique<FakeFileChooserPortal>(*bus);
    }
    void TearDown() override
    {
        chooser.reset();
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-chooser"));
        FakePortalTest::TearDown();
    }
    void publish()
    {
        ASSERT_TRUE(bus->registerObject(FakePortal::path, chooser.get(), QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus->registerService(FakePortal::service));
    }
    static SaveFileQuestion question(quintptr window = 0)
    {
        return {QStringLiteral("Export Report"),
                QStringLiteral("pendro-2025-03-01_2025-03-31.csv"),
                {QStringLiteral("Comma-separated values"), QStringLiteral("*.csv"), QStringLiteral("text/csv")},
                window};
    }
    static FileChoice ask(PortalFileChooser& files, SaveFileQuestion q = question())
    {
        return QCoro::waitFor(files.chooseSaveFile(std::move(q)));
    }

    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<FakeFileChooserPortal> chooser;
};

using Kind = FileChoice::Kind;

} // namespace

TEST_F(PortalFileChooserTest, TheChosenLocalFileIsTheAnswer)
{
    publish();
    struct Case
    {
        uint response;
        QStringList uris;
        FileChoice choice;
    };
    const QList<Case> cases = {
        {0,
         {QStringLiteral("file:///home/ada/Reports/pendro%20march.csv")},
         {Kind::Chosen, QStringLiteral("/home/ada/Reports/pendro march.csv")}},
        {1, {}, {Kind::Cancelled, {}}},                                    // cancelled
        {2, {QStringLiteral("file:///tmp/x.csv")}, {Kind::Cancelled, {}}}, // closed otherwise
        {0, {QStringLiteral("sftp://host/x.csv")}, {Kind::Cancelled, {}}}, // not a local file
        {0, {}, {Kind::Cancelled, {}}},
    };
    PortalFileChooser files(appBus());
    for (const Case& c : cases) {
        chooser->response = c.response;
        chooser->uris = c.uris;
        EXPECT_EQ(ask(files), c.choice) << c.response;
    }
}

// The request as the portal reads it: the window it belongs to, the title, the
// proposed name, and the one file type offered, by pattern and by media type.
TEST_F(PortalFileChooserTest, TheRequestNamesItsWindowAndOffersTheOneType)
{
    publish();
    chooser->response = 1;
    PortalFileChooser files(appBus());
    EXPECT_EQ(ask(files, question(0x3a00007)).kind, Kind::Cancelled);
    // offscreen here, no X11 window: the portal is told of none
    EXPECT_EQ(chooser->parentWindow, "");
    EXPECT_EQ(chooser->title, "Export Report");
    EXPECT_EQ(chooser->options.value(QStringLiteral("current_name")).toString(), "pendro-2025-03-01_2025-03-31.csv");
    EXPECT_TRUE(chooser->options.value(QStringLiteral("modal")).toBool());
    EXPECT_EQ(chooser->filtersSignature, "a(sa(us))");
    const PortalFileFilter csv{QStringLiteral("Comma-separated values"),
                               {{0, QStringLiteral("*.csv")}, {1, QStringLiteral("text/csv")}}};
    EXPECT_EQ(chooser->filters, QList<PortalFileFilter>{csv});
    EXPECT_EQ(chooser->currentFilter, csv);
}

// Nobody to ask is never taken for the user's cancel.
TEST_F(PortalFileChooserTest, WithoutAPortalThatAnswersNobodyIsAsked)
{
    PortalFileChooser files(appBus());
    EXPECT_EQ(ask(files).kind, Kind::Unavailable) << "no portal on the bus";

    publish();
    chooser->refuse = true;
    EXPECT_EQ(ask(files).kind, Kind::Unavailable) << "a portal without a file chooser";

    // a portal that takes the question, then goes away before answering
    chooser->refuse = false;
    chooser->silent = true;
    auto asked = files.chooseSaveFile(question());
    ASSERT_TRUE(processEventsUntil([&] { return chooser->calls == 1; }));
    bus->unregisterService(FakePortal::service);
    EXPECT_EQ(finish(asked).kind, Kind::Unavailable);
}

// A portal that never takes the question (its call is never answered) is no
// portal: the chooser stops waiting.
TEST_F(PortalFileChooserTest, APortalThatNeverAnswersTheCallIsNoPortal)
{
    publish();
    chooser->noReply = true;
    PortalFileChooser files(appBus());
    files.setCallTimeout(300);
    EXPECT_EQ(ask(files).kind, Kind::Unavailable);
}
