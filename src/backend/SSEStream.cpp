/*
 * Holds one streaming GET open and turns its bytes into change and connection callbacks. connect()
 * starts the request; the reply's signals lead to onMetaData, onReadyRead and onFinished, which
 * each pass through handleStatus before any body is used. Body bytes then go through m_parser to
 * handleEvents. A drop, a time-out or an oversized block ends in endConnection, which schedules
 * the next connect(), whereas stop() sets m_manuallyDisconnected so that nothing is scheduled.
 * m_connection changes on every open and close, which lets timers and loops notice that their
 * connection is gone.
 */
#include "backend/SSEStream.h"

#include "net/BackendContext.h"
#include "net/BackendLog.h"
#include "net/NoSilentResend.h"
#include "net/TokenStore.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemEvents.h"
#include "store/SuppressionWindow.h"
#include "store/SyncOutbox.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <cmath>

using namespace std::chrono_literals;

SSEStream::SSEStream(const Dependencies& deps, QObject* parent)
    : QObject(parent), m_deps(deps), m_clock(*deps.backend->clock)
{
    if (m_deps.backend->notifications) {
        QObject::connect(m_deps.backend->notifications, &NotificationCenter::posted, this,
                         [this](const QString& name, const QVariant&) {
                             if (name == QLatin1String(NotificationCenter::SessionExpired))
                                 stop();
                         });
    }
    if (m_deps.systemEvents) {
        // Activation does not wait out the back-off: connect() cancels a pending retry and opens
        // at once. After stop() the flag keeps activation from doing anything.
        QObject::connect(m_deps.systemEvents, &SystemEvents::didBecomeActive, this, [this] {
            if (!m_manuallyDisconnected && !m_reply && storedToken())
                connect();
        });
    }
    if (m_deps.suppression)
        QObject::connect(m_deps.suppression, &SuppressionWindow::missedChangeReleased, this,
                         &SSEStream::notifySubscribers);
}

SSEStream::~SSEStream()
{
    // closeReply is called directly rather than through disconnect(), so no isConnectedChanged is
    // emitted during destruction.
    m_manuallyDisconnected = true;
    closeReply();
    cancelTimer(m_retryTimer);
}

std::optional<QString> SSEStream::storedToken() const
{
    return m_deps.backend->tokens ? m_deps.backend->tokens->currentAuthToken() : std::nullopt;
}

void SSEStream::connect()
{
    // Cleared before the early returns: even when no token is stored yet, the call lifts an
    // earlier stop(), and a later activation may then open the stream.
    m_manuallyDisconnected = false;
    if (m_reply)
        return;
    disconnect();
    cancelTimer(m_retryTimer);

    const BackendContext& ctx = *m_deps.backend;
    const std::optional<QString> token = storedToken();
    if (!token)
        return;
    const std::optional<QUrl> url = ctx.url(QStringLiteral("/sync/stream"));
    if (!url || !ctx.isSecure()) {
        qCInfo(lcBackend) << "change stream not opened: the backend URL is missing or not https";
        return;
    }

    QNetworkRequest request(*url);
    // The token goes to the backend's own origin and nowhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (ctx.tls)
        request.setSslConfiguration(*ctx.tls);
    request.setRawHeader("authorization", "Bearer " + token->toUtf8());
    request.setRawHeader("x-client", "macos");

    m_connectedToken = token;
    m_statusHandled = false;
    m_ignoringBody = false;
    m_parser.reset();
    const quint64 connection = ++m_connection;
    QNetworkReply* reply = ctx.network->get(request);
    refuseSilentResends(reply); // a drop waits for our reconnect delay
    m_reply = reply;
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { onMetaData(reply); });
    QObject::connect(reply, &QNetworkReply::readyRead, this, [this, reply] { onReadyRead(reply); });
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    // Armed before any byte has arrived, so a server that accepts the request and never answers is
    // dropped after 60 s too.
    armIdleTimer();
    m_lifetimeTimer = m_clock.schedule(lifetimeLimit, this, [this, connection] {
        m_lifetimeTimer = 0;
        if (connection == m_connection && m_reply)
            m_reply->abort(); // ends through onFinished like any other drop
    });
}

void SSEStream::disconnect()
{
    setConnected(false);
    closeReply();
}

void SSEStream::stop()
{
    m_manuallyDisconnected = true;
    cancelTimer(m_retryTimer);
    disconnect();
}

void SSEStream::closeReply()
{
    cancelTimer(m_idleTimer);
    cancelTimer(m_lifetimeTimer);
    m_parser.reset();
    m_statusHandled = false;
    m_ignoringBody = false;
    // Makes a handleEvents loop still on the stack stop after its current event, and a timer
    // callback that captured the old number do nothing.
    ++m_connection;
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this); // a cancellation we asked for is no reason to reconnect
        // A turn later: this may run inside one of the reply's own signals (a 401),
        // where ending it makes Qt end it twice.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
    m_reply = nullptr;
}

void SSEStream::setOnChange(std::function<void()> handler)
{
    if (m_onChangeId)
        unsubscribe(*m_onChangeId);
    m_onChangeId.reset();
    if (handler)
        m_onChangeId = subscribe(std::move(handler));
}

SSEStream::SubscriberId SSEStream::subscribe(std::function<void()> callback)
{
    const SubscriberId id = m_nextSubscriber++;
    m_subscribers.emplace(id, std::move(callback));
    return id;
}

void SSEStream::unsubscribe(SubscriberId id)
{
    m_subscribers.erase(id);
}

void SSEStream::notifySubscribers()
{
    // A callback may subscribe or unsubscribe; run those registered now.
    const auto subscribers = m_subscribers;
    // The copy still holds a callback that an earlier one has just unsubscribed, so it runs once
    // more in this round; what it captures must still be alive then.
    for (const auto& [id, callback] : subscribers)
        if (callback)
            callback();
}

bool SSEStream::handleStatus(QNetworkReply* reply)
{
    // Whichever reply signal first sees the final status decides; later calls for the same
    // connection leave that decision alone.
    if (m_statusHandled)
        return true;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return true; // not known yet
    // A redirect that is being followed is not the answer: drop its bytes and wait
    // for the final status. One that is not followed ends the request with its status.
    const int code = status.toInt();
    if (code >= 300 && code <= 399 && !reply->isFinished()) {
        m_ignoringBody = true;
        return true;
    }
    m_statusHandled = true;
    if (status.toInt() == 401) {
        // Copied now because a connect() made before the deferred call runs would overwrite
        // m_connectedToken.
        const std::optional<QString> sent = m_connectedToken;
        stop();
        // Outside this callback: the step may post notifications that stop us again.
        QTimer::singleShot(0, this, [this, sent] {
            if (m_deps.onUnauthorized)
                m_deps.onUnauthorized(sent);
        });
        return false;
    }
    // This also undoes the setting made for a followed redirect: after a 302, a final 200 turns
    // reading back on. With a 503 the body is skipped, the reply's end leads to a reconnect, and
    // the back-off keeps growing because no event resets it.
    m_ignoringBody = status.toInt() != 200;
    return true;
}

void SSEStream::onMetaData(QNetworkReply* reply)
{
    if (reply == m_reply)
        handleStatus(reply);
}

void SSEStream::onReadyRead(QNetworkReply* reply)
{
    if (reply != m_reply || !handleStatus(reply))
        return;
    // Any arriving bytes count as life, even those of a body that is being ignored.
    armIdleTimer();
    const QByteArray bytes = reply->readAll();
    if (m_ignoringBody)
        return;
    handleEvents(m_parser.feed(bytes));
}

void SSEStream::handleEvents(const SSEParser::Result& result)
{
    // Handlers called from the loop may stop or reopen the stream; comparing with this number
    // after each event reveals it.
    const quint64 connection = m_connection;
    for (const SSEParser::Event event : result.events) {
        // A non-empty block of any kind proves the stream works, so the back-off starts over at 1
        // s. A bare 200 without a block does not reset it.
        m_retryDelay = initialRetryDelay;
        ++m_blocksRead;
        switch (event) {
        case SSEParser::Event::Connected: {
            // The first ":ok" in this object's life notifies no subscriber; each later one does,
            // even after a stop() in between.
            const bool before = m_hasConnectedBefore;
            m_hasConnectedBefore = true;
            setConnected(true);
            // Changes may have been missed while we were away.
            if (before)
                notifySubscribers();
            // A subscriber notified just above may have closed the connection, in which case the
            // connect handler is not told of it.
            if (connection == m_connection && m_onConnect)
                m_onConnect();
            if (m_deps.outbox)
                QTimer::singleShot(0, &m_deps.outbox->drain(), &OutboxDrain::kick);
            break;
        }
        case SSEParser::Event::Change:
            // When the window refuses the signal nothing is delivered here; subscribers are
            // notified when it emits missedChangeReleased, connected in the constructor.
            if (!m_deps.suppression || m_deps.suppression->admit())
                notifySubscribers();
            break;
        case SSEParser::Event::Comment:
        case SSEParser::Event::Ignored: break;
        }
        if (connection != m_connection)
            return; // a handler closed this connection; the rest belongs to it
    }
    // Checked after the loop, so blocks completed before the oversized one are still delivered.
    // Closing the reply also resets the parser, which would otherwise refuse all further input.
    if (result.overflow) {
        qCWarning(lcBackend) << "change stream: an event exceeded" << SSEParser::maxEventBytes
                             << "bytes; dropping the connection";
        endConnection();
    }
}

void SSEStream::onFinished(QNetworkReply* reply)
{
    if (reply != m_reply || !handleStatus(reply))
        return;
    // An aborted reply (our own time-outs) is closed: nothing came with its end.
    if (!m_ignoringBody && reply->isOpen()) {
        // Bytes that came with the end.
        handleEvents(m_parser.feed(reply->readAll()));
        // Handling those last events may already have closed this reply, or opened another; going
        // on would end the wrong connection or schedule a second retry.
        if (reply != m_reply)
            return;
    }
    endConnection();
}

void SSEStream::endConnection()
{
    setConnected(false);
    closeReply();
    // Read only after setConnected has emitted its signal, so a slot that calls stop() prevents
    // the reconnect.
    if (!m_manuallyDisconnected)
        scheduleReconnect();
}

void SSEStream::scheduleReconnect()
{
    const double delay = m_retryDelay;
    // Successive drops without an event between them use delays of 1, 2, 4, 8, 16 and then 30 s,
    // as 32 is capped.
    m_retryDelay = std::min(2 * delay, maxRetryDelay);
    constexpr qint64 span = qint64(1) << 53;
    // Scales the draw to a jitter between -0.25 and 0.25, so a delay of 8 s becomes a wait of 6 to
    // 10 s. A double holds each integer up to 2^53 exactly, so the conversion loses nothing.
    const double u = double(m_deps.backend->random(0, span)) / double(span) * 0.5 - 0.25;
    const double wait = std::max(delay * (1 + u), 0.25);
    cancelTimer(m_retryTimer);
    m_retryTimer = m_clock.schedule(std::chrono::milliseconds(qint64(std::llround(wait * 1000))), this, [this] {
        // The timer has fired, so its id is dropped first: reconnectPending() must turn false, and
        // connect() must not cancel a spent id.
        m_retryTimer = 0;
        if (!m_manuallyDisconnected)
            connect();
    });
}

void SSEStream::armIdleTimer()
{
    // Each call replaces the running timer, so the full 60 s count from the latest bytes.
    cancelTimer(m_idleTimer);
    const quint64 connection = m_connection;
    m_idleTimer = m_clock.schedule(idleTimeout, this, [this, connection] {
        m_idleTimer = 0;
        if (connection == m_connection && m_reply) {
            qCInfo(lcBackend) << "change stream silent for" << idleTimeout.count() / 1000 << "s; reconnecting";
            // The abort makes the reply finish, and onFinished then closes it and schedules the
            // reconnect.
            m_reply->abort();
        }
    });
}

void SSEStream::cancelTimer(Clock::TimerId& id)
{
    if (id)
        m_clock.cancel(id);
    // Zero stands for no timer, which makes cancelling twice harmless.
    id = 0;
}

void SSEStream::setConnected(bool connected)
{
    // Several closing paths call this in a row; the signal goes out only when the value really
    // changes.
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    Q_EMIT isConnectedChanged();
}
