/*
 * Asks the desktop portal for a place to save a file and hands the answer to a coroutine. The
 * portal answers twice: the method call returns the path of a request object, and a signal from
 * that object later brings the user's choice. A PortalRequest therefore subscribes to the signal
 * before the call is sent, and also watches whether the portal stays on the bus. Whichever outcome
 * comes first is kept as the choice, and the coroutine returns it.
 */
#include "platform/desktop/PortalFileChooser.h"

#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QUrl>

#include <optional>

Q_LOGGING_CATEGORY(lcFileChooser, "pendro.filechooser")

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString responseSignal = QStringLiteral("Response");

// The request object of one question: its answer, or the portal going away once it
// took the question.
class PortalRequest : public QObject
{
    Q_OBJECT
public:
    PortalRequest(QDBusConnection bus, QString path)
        : m_bus(std::move(bus)), m_path(std::move(path)),
          m_owner(portalService, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        listen();
        // Before the question is taken a new owner is the portal being started for
        // it; once taken, any change means the portal that was to answer is gone.
        connect(&m_owner, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    // Once the question is taken, only this portal could answer, so waiting on
                    // would never end. Before that, a loss is merely noted, since the pending call
                    // still has its own reply or error to bring.
                    if (m_taken)
                        finish({FileChoice::Kind::Unavailable, {}});
                    else if (newOwner.isEmpty())
                        m_goneBeforeTaken = true;
                });
    }
    ~PortalRequest() override { stopListening(); }

    // The portal took the question and said where it answers (older portals choose
    // the path themselves).
    void taken(const QString& path)
    {
        // Set first, so that an owner change from here on ends the request at once.
        m_taken = true;
        if (m_goneBeforeTaken) // its answer to the call came before the news of its end
            finish({FileChoice::Kind::Unavailable, {}});
        // With a path other than the predicted one, the subscription has to move, or the response
        // would go unheard.
        if (path != m_path) {
            stopListening();
            m_path = path;
            listen();
        }
    }

    // Empty until the request has ended; set before finished is emitted.
    const std::optional<FileChoice>& choice() const { return m_choice; }

Q_SIGNALS:
    void finished();

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results)
    {
        // 0: chosen; 1: cancelled; 2: the dialog ended otherwise (closed by the window
        // manager). Only a local file is a place to save.
        FileChoice choice{FileChoice::Kind::Cancelled, {}};
        // A missing entry becomes an empty list, which leaves the choice at Cancelled.
        const QStringList uris = qdbus_cast<QStringList>(results.value(QStringLiteral("uris")));
        if (response == 0 && !uris.isEmpty()) {
            const QUrl url(uris.first());
            if (url.isLocalFile())
                choice = {FileChoice::Kind::Chosen, url.toLocalFile()};
        }
        finish(choice);
    }

private:
    void listen()
    {
        // The slot is matched by its signature text, so a change to onResponse's parameters must
        // be repeated here and in stopListening.
        m_bus.connect(portalService, m_path, requestInterface, responseSignal, this,
                      SLOT(onResponse(uint, QVariantMap)));
    }
    void stopListening()
    {
        m_bus.disconnect(portalService, m_path, requestInterface, responseSignal, this,
                         SLOT(onResponse(uint, QVariantMap)));
    }
    void finish(const FileChoice& choice)
    {
        // The first outcome wins: if the portal leaves the bus after its response, the choice
        // stands and finished is not emitted again.
        if (m_choice)
            return;
        m_choice = choice;
        Q_EMIT finished();
    }

    QDBusConnection m_bus;
    QString m_path;
    QDBusServiceWatcher m_owner;
    bool m_taken = false;
    bool m_goneBeforeTaken = false;
    std::optional<FileChoice> m_choice;
};

// The request's path is fixed by our unique name and the token we choose, so that
// its answer can be listened for before the question is asked.
QString requestPath(const QDBusConnection& bus, const QString& token)
{
    // For the unique name :1.42 and the token pendro1, the colon is cut off and the dot replaced,
    // which gives /org/freedesktop/portal/desktop/request/1_42/pendro1.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

// The order of the fields is their order on the bus, so the reading operator below must keep to
// the same one.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilter::Rule& rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.value;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilter::Rule& rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.value;
    argument.endStructure();
    return argument;
}

// The rules are written through the operator for a single rule, nested inside the filter's own
// structure.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFileFilter& filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFileFilter& filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

// QtDBus can marshal these types inside a variant only once they are registered, which
// chooseSaveFile relies on for its filter options.
PortalFileChooser::PortalFileChooser(QDBusConnection bus, QObject* parent) : QObject(parent), m_bus(std::move(bus))
{
    qDBusRegisterMetaType<PortalFileFilter::Rule>();
    qDBusRegisterMetaType<PortalFileFilter>();
    qDBusRegisterMetaType<QList<PortalFileFilter>>();
}

// Names the window that the dialog belongs to, its id in hexadecimal: 31457287 becomes
// x11:1e00007. Without a window, or on a Qt platform other than X11, no parent is named.
QString PortalFileChooser::parentWindow(quintptr window)
{
    if (window == 0 || QGuiApplication::platformName() != QLatin1String("xcb"))
        return {};
    return QStringLiteral("x11:") + QString::number(window, 16);
}

// The question is taken by value because the coroutine outlives the caller's expression. After the
// first wait only objects in its own frame are used.
QCoro::Task<FileChoice> PortalFileChooser::chooseSaveFile(SaveFileQuestion question)
{
    if (!m_bus.isConnected())
        co_return FileChoice{FileChoice::Kind::Unavailable, {}};
    // The counter gives each question its own token, so questions open at the same time have
    // separate request paths.
    const QString token = QStringLiteral("pendro%1").arg(++m_requests);
    // Must exist before the call is sent: a quick response could otherwise arrive with nobody
    // subscribed.
    PortalRequest request(m_bus, requestPath(m_bus, token));

    // One filter carries two rules, kind 0 with the name pattern and kind 1 with the MIME type.
    const PortalFileFilter filter{question.type.name, {{0, question.type.pattern}, {1, question.type.mimeType}}};
    const QVariantMap options{
        {QStringLiteral("handle_token"), token},
        {QStringLiteral("current_name"), question.proposedName},
        {QStringLiteral("modal"), true},
        {QStringLiteral("filters"), QVariant::fromValue(QList<PortalFileFilter>{filter})},
        {QStringLiteral("current_filter"), QVariant::fromValue(filter)},
    };
    QDBusMessage call = QDBusMessage::createMethodCall(
        portalService, portalPath, QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("SaveFile"));
    call << parentWindow(question.window) << question.title << options;
    // The timeout covers only the portal's taking of the question; the time the user spends in the
    // dialog is not limited by it.
    QDBusPendingCallWatcher asked(m_bus.asyncCall(call, m_callTimeout));
    co_await qCoro(&asked, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusObjectPath> reply = asked;
    // The question was not taken, so no response is awaited; the request's destructor drops the
    // subscription.
    if (reply.isError()) {
        qCInfo(lcFileChooser) << "no file chooser portal:" << reply.error().name() << reply.error().message();
        co_return FileChoice{FileChoice::Kind::Unavailable, {}};
    }
    request.taken(reply.value().path());
    // The choice may already be there, from a response that overtook the reply or from a portal
    // that was gone. The signal comes only once, so waiting for it then would never end.
    if (!request.choice())
        co_await qCoro(&request, &PortalRequest::finished);
    co_return *request.choice();
}

#include "PortalFileChooser.moc"
