#pragma once

#include "net/BackendUrl.h"
#include "net/HttpRequest.h"

#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <optional>

class Clock;
class NotificationCenter;
class QNetworkAccessManager;
class TokenStore;

// What every backend client needs, created once by the composition root (tests
// make their own, pointing at the fake backend). No service reads a global.
struct BackendContext
{
    QString baseUrl; // the build's backend in the app
    QNetworkAccessManager* network = nullptr;
    TokenStore* tokens = nullptr;
    Clock* clock = nullptr; // time-outs and back-offs
    NotificationCenter* notifications = nullptr;
    // TLS settings of every backend request; unset means the system's. Tests
    // trust only their throwaway CA here. Certificate errors are never ignored.
    std::optional<QSslConfiguration> tls;
    // A uniform integer from lo to hi inclusive: the back-off jitter. Unset: QRandomGenerator.
    std::function<qint64(qint64 lo, qint64 hi)> randomInRange;
    // One exchange on the wire. Requests reach the network only through here, so
    // code that merely queues or holds requests (the store, its one-shot tools)
    // links no network code: only whoever builds a context does.
    QCoro::Task<HttpResult> (*send)(const BackendContext&, HttpRequest, CancelToken) = &sendRequest;

    // A build without a backend address works on this computer alone.
    bool isConfigured() const { return !baseUrl.isEmpty(); }
    bool isSecure() const { return isSecureBaseUrl(baseUrl); }
    std::optional<QUrl> url(const QString& path) const { return backendUrl(baseUrl, path); }
    qint64 random(qint64 lo, qint64 hi) const;
};
