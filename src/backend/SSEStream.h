#pragma once

#include "backend/SSEParser.h"
#include "platform/Clock.h"
#include "store/ChangeStream.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <optional>

struct BackendContext;

class SuppressionWindow;
class SyncOutbox;
class SystemEvents;

// The server's change stream: one long-lived HTTPS request to "/sync/stream",
// kept open while a session exists. Used only as signals: ":ok" says connected,
// a block with "data:" says something changed (the store then pulls). It
// reconnects with a jittered back-off, stops on a 401 or a session expiry until
// connected again, and holds change signals back while the app's own changes are
// being sent (the suppression window). Lives on the main thread.
class SSEStream : public QObject, public ChangeStream
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)

public:
    struct Dependencies
    {
        const BackendContext* backend = nullptr;  // base URL, network, TLS, token store, clock, notifications, jitter
        SuppressionWindow* suppression = nullptr; // optional: no window, every signal is delivered
        SyncOutbox* outbox = nullptr;             // optional: kicked on every connection
        SystemEvents* systemEvents = nullptr;     // optional: activation reconnects
        // The session-expiry step after a 401, given the token this connection used.
        std::function<void(const std::optional<QString>& sentToken)> onUnauthorized;
    };

    static constexpr std::chrono::milliseconds idleTimeout{60'000};
    static constexpr std::chrono::milliseconds lifetimeLimit{3'600'000};
    static constexpr double initialRetryDelay = 1.0;
    static constexpr double maxRetryDelay = 30.0;

    explicit SSEStream(const Dependencies& deps, QObject* parent = nullptr);
    ~SSEStream() override;

    // Opens the stream unless it is open or opening. Nothing is sent without a
    // stored token or over a base URL that is not "https://".
    void connect() override;
    // Closes the stream; a later activation or `connect` opens it again.
    void disconnect();
    // Closes the stream and keeps it closed until the next `connect`.
    void stop() override;

    // The store's handlers: `onChange` is one subscriber among the others (setting
    // it again replaces it); `onConnect` runs on every ":ok".
    void setOnChange(std::function<void()> handler) override;
    void setOnConnect(std::function<void()> handler) override { m_onConnect = std::move(handler); }
    using SubscriberId = quint64;
    SubscriberId subscribe(std::function<void()> callback);
    void unsubscribe(SubscriberId id);
    int subscriberCount() const { return int(m_subscribers.size()); }
    void notifySubscribers();

    bool isConnected() const { return m_isConnected; }
    bool isOpen() const { return m_reply != nullptr; }
    bool manuallyDisconnected() const { return m_manuallyDisconnected; }
    bool hasConnectedBefore() const { return m_hasConnectedBefore; }
    double retryDelay() const { return m_retryDelay; }
    bool reconnectPending() const { return m_retryTimer != 0; }
    // Non-empty blocks read since creation, of every kind (diagnostics).
    quint64 blocksRead() const { return m_blocksRead; }

Q_SIGNALS:
    void isConnectedChanged();

private:
    void onMetaData(QNetworkReply* reply);
    void onReadyRead(QNetworkReply* reply);
    void onFinished(QNetworkReply* reply);
    bool handleStatus(QNetworkReply* reply); // false when the stream was stopped
    void handleEvents(const SSEParser::Result& result);
    void closeReply();
    void endConnection(); // an end we did not ask for: back off and reconnect
    void scheduleReconnect();
    void armIdleTimer();
    void cancelTimer(Clock::TimerId& id);
    void setConnected(bool connected);
    std::optional<QString> storedToken() const;

    Dependencies m_deps;
    Clock& m_clock;
    QPointer<QNetworkReply> m_reply;
    quint64 m_connection = 0; // increases with every reply, so work for an old one stops
    SSEParser m_parser;
    bool m_statusHandled = false;
    bool m_ignoringBody = false;
    double m_retryDelay = initialRetryDelay;
    bool m_manuallyDisconnected = false;
    bool m_isConnected = false;
    bool m_hasConnectedBefore = false;
    std::optional<QString> m_connectedToken;
    std::function<void()> m_onConnect;
    std::map<SubscriberId, std::function<void()>> m_subscribers;
    SubscriberId m_nextSubscriber = 1;
    std::optional<SubscriberId> m_onChangeId;
    Clock::TimerId m_retryTimer = 0;
    Clock::TimerId m_idleTimer = 0;
    Clock::TimerId m_lifetimeTimer = 0;
    quint64 m_blocksRead = 0;
};
