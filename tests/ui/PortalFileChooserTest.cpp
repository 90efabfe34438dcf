// Where an export goes: the portal's file chooser asked on a private bus, its
// answer waited for, and only a local file taken.
#include "platform/desktop/PortalFileChooser.h"
#include "support/FakePortal.h"

#include <QDBusObjectPath>
#include <QTimer>

namespace {

class FakeFileChooser : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit FakeFileChooser(QDBusConnection bus) : m_bus(bus) {}

    uint response = 0;
    QStringList uris;
    QString title;
    QVariantMap options;

public Q_SLOTS:
    QDBusObjectPath SaveFile(const QString&, const QString& title, const QVariantMap& options)
    {
        this->title = title;
        this->options = options;
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = FakePortal::path + QStringLiteral("/request/") + sender + QLatin1Char('/')
            + options.value(QStringLiteral("handle_token")).toString();
        // the answer comes later, as the user picks
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

class PortalFileChooserTest : public FakePortalTest
{
protected:
    void SetUp() override
    {
        FakePortalTest::SetUp();
        if (IsSkipped())
            return;
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-chooser")));
        chooser = std::make_unique<FakeFileChooser>(*bus);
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

    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<FakeFileChooser> chooser;
};

} // namespace

TEST_F(PortalFileChooserTest, TheChosenLocalFileIsTheAnswer)
{
    publish();
    struct Case
    {
        uint response;
        QStringList uris;
        std::optional<QString> path;
    };
    const QList<Case> cases = {
        {0, {QStringLiteral("file:///home/ada/Reports/pendro%20march.csv")}, QStringLiteral("/home/ada/Reports/pendro march.csv")},
        {1, {}, std::nullopt},                                             // cancelled
        {2, {QStringLiteral("file:///tmp/x.csv")}, std::nullopt},          // ended otherwise
        {0, {QStringLiteral("sftp://host/x.csv")}, std::nullopt},          // not a local file
        {0, {}, std::nullopt},
    };
    PortalFileChooser files(appBus());
    for (const Case& c : cases) {
        chooser->response = c.response;
        chooser->uris = c.uris;
        EXPECT_EQ(files.saveFile(QStringLiteral("Export Report"), QStringLiteral("pendro-2025-03-01_2025-03-31.csv")), c.path)
            << c.response;
    }
    EXPECT_EQ(chooser->title, "Export Report");
    EXPECT_EQ(chooser->options.value(QStringLiteral("current_name")).toString(), "pendro-2025-03-01_2025-03-31.csv");
}

TEST_F(PortalFileChooserTest, WithoutAPortalNothingIsChosen)
{
    PortalFileChooser files(appBus());
    EXPECT_EQ(files.saveFile(QStringLiteral("Export Report"), QStringLiteral("x.csv")), std::nullopt);
}

#include "PortalFileChooserTest.moc"
