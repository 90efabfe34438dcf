// A media player on the session bus for the tests: it answers MPRIS's
// PlaybackStatus, Play and Pause, and keeps a log of every call it receives, which
// the test reads with org.pendro.Test.Calls (not logged). Arguments: the name after
// "org.mpris.MediaPlayer2." and the starting status.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class FakePlayer final : public QDBusVirtualObject
{
public:
    explicit FakePlayer(QString status) : m_status(std::move(status)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (message.interface() == QLatin1String("org.pendro.Test")) {
            if (member == QLatin1String("SetStatus") && !args.isEmpty())
                m_status = args.first().toString();
            connection.send(message.createReply(QVariant(m_calls)));
            return true;
        }
        if (member == QLatin1String("Get") && args.size() == 2) {
            m_calls.append(QStringLiteral("Get ") + args.at(1).toString());
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(m_status))));
            return true;
        }
        m_calls.append(member);
        if (member == QLatin1String("Pause"))
            m_status = QStringLiteral("Paused");
        else if (member == QLatin1String("Play"))
            m_status = QStringLiteral("Playing");
        connection.send(message.createReply());
        return true;
    }

private:
    QString m_status;
    QStringList m_calls;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    FakePlayer player(QString::fromLocal8Bit(argv[2]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player)
        || !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromLocal8Bit(argv[1])))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
