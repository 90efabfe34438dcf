#pragma once

#include "TestCertificates.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

// The backend's HTTP interface, served over TLS on 127.0.0.1 from memory, for
// tests and for trying the app by hand. It answers the real routes (sign-in,
// pull, pushes, change stream, voice parse, the assistant, profile, analytics),
// refuses bodies and queries that break what the backend reads (`violations`),
// records every request, and lets a test script answers per route: status
// sequences, bodies, stalls and dropped connections. Requests are served on the
// server's own threads; every method here is safe from the test's thread.
class FakeBackend
{
public:
    using Header = std::pair<QByteArray, QByteArray>;

    // One request as it arrived.
    struct Request
    {
        QByteArray method;
        QByteArray target;     // path and query, exactly as sent (still percent-encoded)
        QByteArray path;       // the target before "?"
        QByteArray query;      // the target after "?", empty when none
        QList<Header> headers; // as sent (names in their case), sorted by name
        QByteArray body;       // empty for a multipart form: the server hands it over as parts
        struct Part
        {
            QString name;
            std::optional<QString> fileName;
            QByteArray contentType;
            QByteArray content;
        };
        QList<Part> parts; // a multipart form's, by name

        std::optional<QByteArray> header(QByteArrayView name) const; // case-insensitive
        bool hasHeader(QByteArrayView name) const { return header(name).has_value(); }
        QJsonObject json() const; // the body as a JSON object, empty when it is none
        // The token of "authorization: Bearer <token>", empty when absent.
        QString bearerToken() const;
    };

    // An answer chosen by a script or a responder.
    struct Reply
    {
        enum class Kind {
            Respond, // status, headers and body
            Stall,   // held until releaseStalls() (then answered like Respond) or the backend stops
            Drop,    // the connection is cut without an answer
        };
        Kind kind = Kind::Respond;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        QList<Header> headers;

        static Reply json(int status, const QByteArray& body = "{}")
        {
            return {Kind::Respond, status, body, "application/json", {}};
        }
        static Reply json(int status, const QJsonObject& body);
        static Reply error(int status, const QString& message); // {"error": message}
        static Reply empty(int status) { return {Kind::Respond, status, {}, {}, {}}; }
        static Reply stall(int status = 200, const QByteArray& body = "{}")
        {
            return {Kind::Stall, status, body, "application/json", {}};
        }
        static Reply drop() { return {Kind::Drop, 0, {}, {}, {}}; }
        Reply& withHeader(const QByteArray& name, const QByteArray& value)
        {
            headers.append({name, value});
            return *this;
        }
    };

    // Decides a route's answer; none lets the next responder (or the built-in route) answer.
    using Responder = std::function<std::optional<Reply>(const Request&)>;

    struct Options
    {
        int port = 0;                                 // 0: any free port
        std::optional<TestCertificates> certificates; // default: TestCertificates::shared()
        bool echoChanges = true;                      // every accepted push signals the pusher's change streams
        bool streamGreeting = true;                   // a new change stream first gets ":ok"
        // Above zero: a change stream that has had nothing written for this long
        // gets the comment ": keepalive", as a deployed backend sends. Off by
        // default, so a test sees only the blocks it asks for.
        std::chrono::milliseconds keepAlive{0};
        // Plain HTTP instead of TLS: only to show what a client sends to an insecure base URL.
        bool plainHttp = false;
        // The running test fails, when the backend goes, if it refused a request as
        // malformed (`violations`). Off for the standalone programs.
        bool failOnViolations = true;
    };

    // The keep-alive of the standalone programs (the one `make run` starts): well
    // within the app's idle time-out of a minute, so a quiet stream stays open.
    static constexpr std::chrono::milliseconds standaloneKeepAlive{15'000};

    FakeBackend();
    explicit FakeBackend(Options options);
    ~FakeBackend();
    FakeBackend(const FakeBackend&) = delete;
    FakeBackend& operator=(const FakeBackend&) = delete;

    int port() const;
    QString baseUrl() const; // "https://127.0.0.1:<port>" ("http://" when plainHttp)
    // Client TLS settings that trust this backend's authority only.
    QSslConfiguration clientTls() const;
    const TestCertificates& certificates() const;

    // ---- the request log ----
    QList<Request> requests() const;
    QList<Request> requests(const QByteArray& method, const QByteArray& path) const; // exact raw path
    qsizetype requestCount() const;
    void clearRequests();
    // Runs the Qt event loop until `count` requests have arrived (false after `limit`).
    bool waitForRequests(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Every request refused for breaking the forms of tests/fixtures/wire (a
    // missing or unknown key, a value of another form), each as the reason it
    // was answered with: 400 {"error": reason}, whatever a script or responder says.
    QStringList violations() const;

    // ---- scripting ----
    // The next requests whose method matches and whose raw path matches `pathPattern`
    // (a whole-string regular expression) get these replies in order; afterwards the
    // route answers as usual. Scripts run before responders.
    void script(const QByteArray& method, const QString& pathPattern, const QList<Reply>& replies);
    // A responder for matching requests; later ones are asked first.
    void addResponder(const QByteArray& method, const QString& pathPattern, Responder responder);
    // Stalled requests now answer.
    void releaseStalls();
    qsizetype stalledCount() const; // held right now
    // Runs the Qt event loop until `count` stalls have begun since the backend started
    // (a stall counts once begun, also after its release).
    bool waitForStalls(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // ---- accounts ----
    // The one-time code last sent to that (normalised) address, empty when none.
    QString lastCode(const QString& email) const;
    // Called on the server's thread with each code it sends (the standalone program prints it).
    void setCodeListener(std::function<void(const QString& email, const QString& code)> listener);
    // Signs someone in directly: makes the user when new and returns a fresh token.
    QString issueToken(const QString& email, const QString& name = QString());
    QString userIdOf(const QString& email) const;
    void revokeToken(const QString& token);
    bool isTokenValid(const QString& token) const;

    // ---- records ("tasks", "timeEntries", "switchLogs", "tags", "dictionaries") ----
    void putRecord(const QString& email, const QString& collection, const QJsonObject& record);
    QList<QJsonObject> records(const QString& email, const QString& collection) const;
    std::optional<QJsonObject> record(const QString& email, const QString& collection, const QString& id) const;
    void setEarliestDate(const QString& email, const std::optional<QString>& day);

    // ---- the release feed ("/releases/latest.json": {"latestVersion", "downloadPage"}) ----
    // Empty page: the backend's own "/download". Starts as "0.1.0".
    void setLatestRelease(const QString& version, const QString& downloadPage = QString());

    // ---- keeping the accounts across runs (the standalone program) ----
    // Users, their records and their valid tokens as one JSON object; restoring
    // replaces whatever the backend held. Codes, scripts and the log are not kept.
    QJsonObject saveAccounts() const;
    void restoreAccounts(const QJsonObject& saved);

    // ---- the change stream ----
    // Sends a block to every open change stream ("data:" blocks signal a change).
    void emitStreamEvent(const QByteArray& block = "event: change\ndata: {}\n\n");
    qsizetype openStreams() const;
    bool waitForStreams(qsizetype count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Ends every open change stream (cleanly, or by cutting the connection).
    void closeStreams(bool drop = false);

private:
    struct State;
    void start(Options options);
    std::shared_ptr<State> m_state;
};
