#include "FakeBackend.h"

#include "EventLoop.h"
#include "WireForms.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

using Reply = FakeBackend::Reply;
using Request = FakeBackend::Request;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The pushes' paths and the pull's keys for each collection.
const QList<std::pair<QByteArray, QString>>& collectionPaths()
{
    static const QList<std::pair<QByteArray, QString>> paths = {
        {"tasks", QStringLiteral("tasks")},
        {"time-entries", QStringLiteral("timeEntries")},
        {"switch-logs", QStringLiteral("switchLogs")},
        {"tags", QStringLiteral("tags")},
        {"dictionaries", QStringLiteral("dictionaries")},
    };
    return paths;
}

// Maps a path segment to the collection's key, so "time-entries" gives "timeEntries". An unknown
// segment gives nullopt, which lets route() go on to its other paths.
std::optional<QString> collectionOf(const QByteArray& segment)
{
    for (const auto& [path, key] : collectionPaths())
        if (path == segment)
            return key;
    return std::nullopt;
}

// Tests one script or responder entry against a request, with "*" accepting whatever method came.
// The pattern sees the path as it arrived: the query is cut off, but percent-encoding is still in
// place, unlike the decoded segments that route() works with.
bool matches(const QByteArray& method, const QRegularExpression& pattern, const Request& request,
             const QByteArray& wantedMethod)
{
    return (wantedMethod == "*" || wantedMethod == method)
           && pattern.match(QString::fromLatin1(request.path)).hasMatch();
}

// The connection's socket, to cut it. Plain HTTP (a test of an insecure base URL) has no handle to it.
int socketOf(const httplib::Request& req)
{
    return req.ssl ? SSL_get_fd(req.ssl) : -1;
}

// Anchors the pattern at both ends, so a script for "/tasks" does not also catch "/tasks/42". To
// cover both, the test has to say so in its pattern.
QRegularExpression wholePattern(const QString& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// Day key of an ISO timestamp, read in the client's zone ("X-TZ-Offset": minutes to add to local time to reach UTC).
QString localDay(const QString& timestamp, int offsetMinutes)
{
    // With an offset of -120 (two hours ahead of UTC), "2024-03-01T23:30:00.000Z" becomes 01:30 on
    // the next day and yields "2024-03-02". The offset is subtracted because it is what local time
    // needs to reach UTC, and here the way goes back.
    QDateTime t = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    if (!t.isValid())
        t = QDateTime::fromString(timestamp, Qt::ISODate);
    // Text that does not parse as a timestamp still gives a day key: its first ten characters,
    // which is right for a plain "yyyy-MM-dd" prefix.
    if (!t.isValid())
        return timestamp.left(10);
    return t.toUTC().addSecs(-qint64(offsetMinutes) * 60).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// Header names are compared without regard to case, as HTTP requires. If a header was sent twice,
// the first in the list wins.
std::optional<QByteArray> FakeBackend::Request::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// A body that is not a JSON object comes back as an empty object, so callers can't tell "{}" from
// garbage here. Where that matters, as in routeRecords(), the document itself is checked.
QJsonObject FakeBackend::Request::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// Gives an empty string when the header is absent or has another scheme; authorised() treats that
// as not signed in. The scheme is matched with its exact case, and the 7 skipped characters are
// "Bearer " with its space.
QString FakeBackend::Request::bearerToken() const
{
    const QByteArray value = header("authorization").value_or(QByteArray());
    if (!value.startsWith("Bearer "))
        return QString();
    return QString::fromUtf8(value.mid(7));
}

FakeBackend::Reply FakeBackend::Reply::json(int status, const QJsonObject& body)
{
    return json(status, compact(body));
}

FakeBackend::Reply FakeBackend::Reply::error(int status, const QString& message)
{
    return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

// Everything the server threads and the test share. The members from options to port are set in
// start() before requests are served and are read without the lock later; the mutable ones after
// the mutex need it.
struct FakeBackend::State
{
    // One open change stream. It is held by shared_ptr from both the streams list and the
    // response's callbacks, so it outlives whichever lets go first.
    struct Stream
    {
        QString userId;
        // Stays -1 for plain HTTP, where there is no handle to the socket; such a stream can't be
        // cut or probed through it.
        int fd = -1;
        // Blocks waiting to be sent, oldest first. The content provider takes one per call.
        std::list<QByteArray> pending;
        std::chrono::steady_clock::time_point lastWrite = std::chrono::steady_clock::now();
        bool closed = false;
        // Read together with closed: true cuts the connection at once, false lets the pending
        // blocks go out and then ends the response properly.
        bool drop = false;
    };
    struct User
    {
        QString id;
        QString email;
        QString name;
        // Records by collection key ("timeEntries", not "time-entries"), each list in the order
        // the records were first stored. Replacing a record keeps its place.
        std::map<QString, QList<QJsonObject>> collections;
        std::optional<QString> earliestDate;
        // Separates three cases for a pull: not set (the date is worked out from the records), set
        // to a day (that day is sent), and set to nullopt (an explicit JSON null is sent).
        bool earliestDateSet = false;
    };
    // Replies to be used up one per matching request. Once the list is empty the entry no longer
    // matches, and later scripts, responders or the built-in routes take over.
    struct Script
    {
        QByteArray method;
        QRegularExpression pattern;
        QList<Reply> replies;
    };
    // Unlike a script, a responder is not used up: it is asked again for each matching request
    // that no script has answered.
    struct ResponderEntry
    {
        QByteArray method;
        QRegularExpression pattern;
        Responder responder;
    };

    Options options;
    TestCertificates certificates;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    QString releaseVersion = QStringLiteral("0.1.0"); // the release feed's latest version
    QString releasePage;                              // empty: the backend's own "/download"
    std::condition_variable changed;
    bool stopping = false;
    QList<Request> log;
    QStringList violations;
    QList<Script> scripts;
    QList<ResponderEntry> responders;
    qsizetype stalled = 0;     // held now
    qsizetype stallsBegun = 0; // held ever
    // Counts calls of releaseStalls(). A stalled reply remembers the value it found and waits for
    // another one, so a release frees those already waiting and has no effect on stalls that begin
    // later.
    quint64 releases = 0;
    QHash<QString, QString> codes;   // e-mail -> last code
    QHash<QString, QString> tokens;  // token -> user id
    QHash<QString, User> users;      // by id
    QHash<QString, QString> userIds; // e-mail -> id
    std::list<std::shared_ptr<Stream>> streams;
    std::function<void(const QString&, const QString&)> codeListener;

    // ---- with the lock held ----
    User& userFor(const QString& email)
    {
        auto it = userIds.constFind(email);
        if (it != userIds.constEnd())
            return users[*it];
        User user;
        user.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        user.email = email;
        userIds.insert(email, user.id);
        return users[user.id] = user;
    }
    // Four 64-bit random numbers in hexadecimal make 64 characters. The padding matters: without
    // it a number with leading zeros would shorten the token.
    QString newToken(const QString& userId)
    {
        QString token;
        for (int i = 0; i < 4; ++i)
            token += QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, u'0');
        tokens.insert(token, userId);
        return token;
    }
    // Returns the account behind the request's token, or nullptr for a missing, unknown or revoked
    // token and for one whose account is gone. The pointer is good only while the lock is held,
    // because another thread may remove the user.
    User* authorised(const Request& request)
    {
        const QString token = request.bearerToken();
        const auto it = tokens.constFind(token);
        if (token.isEmpty() || it == tokens.constEnd())
            return nullptr;
        auto user = users.find(*it);
        return user == users.end() ? nullptr : &*user;
    }
    // Queues a block for one user's streams, or for all streams when userId is empty. It only
    // queues: the writing is done by each stream's own thread, which the notification wakes.
    void signal(const QString& userId, const QByteArray& block)
    {
        for (auto& stream : streams)
            if (userId.isEmpty() || stream->userId == userId)
                stream->pending.push_back(block);
        changed.notify_all();
    }

    // ---- request handling, on the server's threads ----
    void handle(const httplib::Request& req, httplib::Response& res);
    Reply route(const Request& request, const httplib::Request& req, httplib::Response& res, bool& streaming);
    Reply routeAuth(const Request& request, const QList<QByteArray>& segments);
    Reply routePull(const Request& request, User& user);
    Reply routeRecords(const Request& request, User& user, const QString& collection,
                       const QList<QByteArray>& segments);
    Reply routeVoiceParse(const Request& request);
    static Reply routeAI(const Request& request, const User& user, const QList<QByteArray>& segments);
    void openStream(User& user, const httplib::Request& req, httplib::Response& res);
};

FakeBackend::FakeBackend() : FakeBackend(Options{}) {}

FakeBackend::FakeBackend(Options options) : m_state(std::make_shared<State>())
{
    start(std::move(options));
}

// Sets up certificates, server and handlers, binds the port and returns once the server is
// running, so a test may connect as soon as the constructor is done. Failures end the process
// through qFatal, since no test could go on without the backend.
void FakeBackend::start(Options options)
{
    State& s = *m_state;
    s.options = options;
    s.certificates = options.certificates.value_or(TestCertificates::shared());

    // The memory BIO reads the PEM bytes in place without copying them, so they must stay alive
    // until the parse is done; State's own copy of the certificates sees to that.
    BIO* certBio = BIO_new_mem_buf(s.certificates.serverCertificatePem.constData(),
                                   int(s.certificates.serverCertificatePem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_mem_buf(s.certificates.serverKeyPem.constData(), int(s.certificates.serverKeyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    if (options.plainHttp)
        s.server = std::make_unique<httplib::Server>();
    else
        s.server = std::make_unique<httplib::SSLServer>(cert, key);
    // The TLS context takes its own references to the certificate and key, so these are released
    // here whichever kind of server was made.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!s.server->is_valid())
        qFatal("fake backend: the TLS setup failed");

    // Streams and stalls each hold a thread; leave room for many.
    s.server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // In seconds. An idle kept-alive connection occupies a pool thread, so a short limit frees
    // threads sooner and keeps shutdown quick.
    s.server->set_keep_alive_timeout(1);
    // Headers and body leave as separate writes: without this each answer waits
    // ~40 ms for the client's delayed acknowledgement.
    s.server->set_tcp_nodelay(true);
    // 64 MiB, that is 67,108,864 bytes. The library refuses a larger body itself, and such a
    // request is not handled as an ordinary one.
    s.server->set_payload_max_length(64 * 1024 * 1024);
    State* state = m_state.get();
    // The handlers hold a plain pointer to State. It stays valid because the destructor stops the
    // server and joins its thread before m_state is released.
    auto handler = [state](const httplib::Request& req, httplib::Response& res) { state->handle(req, res); };
    // One pattern catches all paths for the six methods, so unknown paths also reach handle() and
    // appear in the request log instead of being answered by the library.
    const std::string any = ".*";
    s.server->Get(any, handler);
    s.server->Post(any, handler);
    s.server->Put(any, handler);
    s.server->Patch(any, handler);
    s.server->Delete(any, handler);
    s.server->Options(any, handler);

    // Port 0 asks the system for a free port, which lets several backends run side by side. A
    // fixed port serves tests that must find the backend at the same address again. Both branches
    // leave -1 on failure.
    if (options.port == 0) {
        s.port = s.server->bind_to_any_port("127.0.0.1");
    } else {
        s.port = s.server->bind_to_port("127.0.0.1", options.port) ? options.port : -1;
    }
    if (s.port <= 0)
        qFatal("fake backend: cannot listen on 127.0.0.1:%d", options.port);
    // The socket is already bound here, so the port is known before the thread starts; the thread
    // only accepts connections.
    s.thread = std::thread([state] { state->server->listen_after_bind(); });
    // Waits for the accept loop. Otherwise a very short test could reach stop() in the destructor
    // before the server counts as running, and the join would then wait for a loop that nobody
    // ends.
    while (!s.server->is_running())
        std::this_thread::sleep_for(1ms);
}

FakeBackend::~FakeBackend()
{
    // Checked before the lock is taken below, because violations() locks the same mutex. The
    // failure is recorded on the running test and does not interrupt the shutdown.
    if (m_state->options.failOnViolations && !violations().isEmpty())
        ADD_FAILURE() << "the fake backend refused requests that break what the backend reads:\n"
                      << violations().join(u'\n').toStdString();
    {
        // The flag has to be set before stop(): stalled replies and streams sit in pool threads
        // waiting on the condition variable, and the server can't finish while they wait. The
        // inner scope releases the lock so that they can wake and see the flag.
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->changed.notify_all();
    }
    m_state->server->stop();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

int FakeBackend::port() const
{
    return m_state->port;
}

QString FakeBackend::baseUrl() const
{
    return (m_state->options.plainHttp ? QStringLiteral("http://127.0.0.1:%1") : QStringLiteral("https://127.0.0.1:%1"))
        .arg(m_state->port);
}

// Built from the same certificates that the server was started with, so a client using it accepts
// this backend's certificate.
QSslConfiguration FakeBackend::clientTls() const
{
    return m_state->certificates.clientConfiguration();
}

const TestCertificates& FakeBackend::certificates() const
{
    return m_state->certificates;
}

// ---- request log ----

QList<FakeBackend::Request> FakeBackend::requests() const
{
    // Returns a copy, which the caller can walk through while server threads go on appending to
    // the log.
    std::lock_guard lock(m_state->mutex);
    return m_state->log;
}

// Filters the copy from requests() and takes no lock of its own, since requests() locks the mutex
// and a second lock on it would hang. The path must be equal, without its query; patterns are for
// scripts.
QList<FakeBackend::Request> FakeBackend::requests(const QByteArray& method, const QByteArray& path) const
{
    QList<Request> out;
    for (const Request& r : requests())
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

qsizetype FakeBackend::requestCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->log.size();
}

QStringList FakeBackend::violations() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->violations;
}

// Empties the log but leaves the violations, so a refused request still fails the test at the end.
// Counts for waitForRequests() start again from zero.
void FakeBackend::clearRequests()
{
    std::lock_guard lock(m_state->mutex);
    m_state->log.clear();
}

// Waits for the total in the log, not for new arrivals: with 3 requests already logged, waiting
// for 4 needs one more. The lock is taken afresh for each check, so server threads can log in
// between.
bool FakeBackend::waitForRequests(qsizetype count, std::chrono::milliseconds limit) const
{
    return processEventsUntil([&] { return requestCount() >= count; }, limit);
}

// ---- scripting ----

void FakeBackend::script(const QByteArray& method, const QString& pathPattern, const QList<Reply>& replies)
{
    // Scripts are tried in the order they were added. Two scripts for the same path therefore run
    // one after the other: the second starts when the first has no replies left.
    std::lock_guard lock(m_state->mutex);
    m_state->scripts.append({method, wholePattern(pathPattern), replies});
}

void FakeBackend::addResponder(const QByteArray& method, const QString& pathPattern, Responder responder)
{
    std::lock_guard lock(m_state->mutex);
    // Put in front, so the newest responder is asked first and a test can override one installed
    // earlier by shared set-up code.
    m_state->responders.prepend({method, wholePattern(pathPattern), std::move(responder)});
}

// Frees the replies stalled at this moment, all of them together. Each then goes out with its own
// status and body; see the Stall branch in handle().
void FakeBackend::releaseStalls()
{
    std::lock_guard lock(m_state->mutex);
    ++m_state->releases;
    m_state->changed.notify_all();
}

qsizetype FakeBackend::stalledCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->stalled;
}

// Looks at the count of stalls ever begun, not those held now. A stall that began and was released
// before this call still counts, so a second wait in the same test needs a higher number.
bool FakeBackend::waitForStalls(qsizetype count, std::chrono::milliseconds limit) const
{
    return processEventsUntil(
        [&] {
            std::lock_guard lock(m_state->mutex);
            return m_state->stallsBegun >= count;
        },
        limit);
}

// ---- accounts ----

QString FakeBackend::lastCode(const QString& email) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->codes.value(email);
}

void FakeBackend::setCodeListener(std::function<void(const QString&, const QString&)> listener)
{
    std::lock_guard lock(m_state->mutex);
    m_state->codeListener = std::move(listener);
}

// Signs a user in without the e-mail code, creating the account if needed. An empty name leaves
// the existing one as it is, and earlier tokens of the user stay valid.
QString FakeBackend::issueToken(const QString& email, const QString& name)
{
    std::lock_guard lock(m_state->mutex);
    State::User& user = m_state->userFor(email);
    if (!name.isEmpty())
        user.name = name;
    return m_state->newToken(user.id);
}

QString FakeBackend::userIdOf(const QString& email) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->userIds.value(email);
}

// The account and its other tokens stay. The next request with this token gets a 401, but a stream
// already open goes on, as the token is only checked when a stream is opened.
void FakeBackend::revokeToken(const QString& token)
{
    std::lock_guard lock(m_state->mutex);
    m_state->tokens.remove(token);
}

bool FakeBackend::isTokenValid(const QString& token) const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->tokens.contains(token);
}

// ---- records ----

void FakeBackend::putRecord(const QString& email, const QString& collection, const QJsonObject& record)
{
    std::lock_guard lock(m_state->mutex);
    QList<QJsonObject>& list = m_state->userFor(email).collections[collection];
    const QString id = record.value(QStringLiteral("id")).toString();
    for (QJsonObject& existing : list) {
        if (existing.value(QStringLiteral("id")).toString() == id) {
            existing = record;
            return;
        }
    }
    list.append(record);
}

// Gives copies, and an empty list for an unknown user. Unlike putRecord(), it does not create the
// account by asking.
QList<QJsonObject> FakeBackend::records(const QString& email, const QString& collection) const
{
    std::lock_guard lock(m_state->mutex);
    const auto id = m_state->userIds.constFind(email);
    if (id == m_state->userIds.constEnd())
        return {};
    const auto& collections = m_state->users[*id].collections;
    const auto it = collections.find(collection);
    return it == collections.end() ? QList<QJsonObject>() : it->second;
}

// Searches the copy that records() returns and so must not hold the lock itself.
std::optional<QJsonObject> FakeBackend::record(const QString& email, const QString& collection, const QString& id) const
{
    for (const QJsonObject& r : records(email, collection))
        if (r.value(QStringLiteral("id")).toString() == id)
            return r;
    return std::nullopt;
}

void FakeBackend::setLatestRelease(const QString& version, const QString& downloadPage)
{
    std::lock_guard lock(m_state->mutex);
    m_state->releaseVersion = version;
    m_state->releasePage = downloadPage;
}

// Overrides the date a pull reports for this user. Passing nullopt is not a reset: from then on
// the pull answers with an explicit null instead of working the date out.
void FakeBackend::setEarliestDate(const QString& email, const std::optional<QString>& day)
{
    std::lock_guard lock(m_state->mutex);
    State::User& user = m_state->userFor(email);
    user.earliestDate = day;
    user.earliestDateSet = true;
}

// ---- keeping the accounts ----

QJsonObject FakeBackend::saveAccounts() const
{
    std::lock_guard lock(m_state->mutex);
    QJsonArray users;
    for (const State::User& user : std::as_const(m_state->users)) {
        QJsonObject collections;
        for (const auto& [name, records] : user.collections) {
            QJsonArray list;
            for (const QJsonObject& record : records)
                list.append(record);
            collections.insert(name, list);
        }
        QJsonObject saved{{QStringLiteral("id"), user.id},
                          {QStringLiteral("email"), user.email},
                          {QStringLiteral("name"), user.name},
                          {QStringLiteral("collections"), collections}};
        // The key is written only when the date was set, with null for "set to none". Its absence
        // is what tells restoreAccounts() that the date is to be worked out from the records.
        if (user.earliestDateSet)
            saved.insert(QStringLiteral("earliestDate"),
                         user.earliestDate ? QJsonValue(*user.earliestDate) : QJsonValue());
        users.append(saved);
    }
    QJsonObject tokens;
    for (auto it = m_state->tokens.cbegin(); it != m_state->tokens.cend(); ++it)
        tokens.insert(it.key(), it.value());
    return {{QStringLiteral("users"), users}, {QStringLiteral("tokens"), tokens}};
}

// Replaces all accounts and tokens with the saved ones. User ids are kept, so tokens handed out
// before the save continue to work.
void FakeBackend::restoreAccounts(const QJsonObject& saved)
{
    std::lock_guard lock(m_state->mutex);
    m_state->users.clear();
    m_state->userIds.clear();
    m_state->tokens.clear();
    for (const QJsonValue& value : saved.value(QStringLiteral("users")).toArray()) {
        const QJsonObject object = value.toObject();
        State::User user;
        user.id = object.value(QStringLiteral("id")).toString();
        user.email = object.value(QStringLiteral("email")).toString();
        user.name = object.value(QStringLiteral("name")).toString();
        // Both hashes need these as keys: without an id or an address the account could not be
        // looked up, so the entry is skipped.
        if (user.id.isEmpty() || user.email.isEmpty())
            continue;
        const QJsonObject collections = object.value(QStringLiteral("collections")).toObject();
        for (auto it = collections.begin(); it != collections.end(); ++it) {
            QList<QJsonObject>& records = user.collections[it.key()];
            for (const QJsonValue& record : it.value().toArray())
                records.append(record.toObject());
        }
        if (object.contains(QStringLiteral("earliestDate"))) {
            user.earliestDateSet = true;
            const QJsonValue day = object.value(QStringLiteral("earliestDate"));
            if (day.isString())
                user.earliestDate = day.toString();
        }
        m_state->userIds.insert(user.email, user.id);
        m_state->users.insert(user.id, user);
    }
    // Comes after the users, because a token is taken over only if its user was restored. This
    // drops the tokens of entries skipped above.
    const QJsonObject tokens = saved.value(QStringLiteral("tokens")).toObject();
    for (auto it = tokens.begin(); it != tokens.end(); ++it) {
        if (m_state->users.contains(it.value().toString()))
            m_state->tokens.insert(it.key(), it.value().toString());
    }
}

// ---- the change stream ----

void FakeBackend::emitStreamEvent(const QByteArray& block)
{
    std::lock_guard lock(m_state->mutex);
    m_state->signal(QString(), block);
}

qsizetype FakeBackend::openStreams() const
{
    std::lock_guard lock(m_state->mutex);
    return qsizetype(m_state->streams.size());
}

bool FakeBackend::waitForStreams(qsizetype count, std::chrono::milliseconds limit) const
{
    return processEventsUntil([&] { return openStreams() >= count; }, limit);
}

// Affects the streams open now; one opened afterwards is served normally. With drop the client
// sees a broken connection and loses blocks still pending, without it the client gets them and
// then a regular end.
void FakeBackend::closeStreams(bool drop)
{
    std::lock_guard lock(m_state->mutex);
    // Only marks the streams. They leave the list when the server finishes their responses, so
    // openStreams() may still count them for a moment.
    for (auto& stream : m_state->streams) {
        stream->closed = true;
        stream->drop = drop;
    }
    m_state->changed.notify_all();
}

// ---- serving ----

void FakeBackend::State::handle(const httplib::Request& req, httplib::Response& res)
{
    Request request;
    request.method = QByteArray::fromStdString(req.method);
    request.target = QByteArray::fromStdString(req.target);
    // Splits at the first question mark only: "/ai/query?a=1?2" gives the path "/ai/query" and the
    // query "a=1?2". Both keep their percent-encoding.
    const qsizetype q = request.target.indexOf('?');
    request.path = q < 0 ? request.target : request.target.left(q);
    request.query = q < 0 ? QByteArray() : request.target.mid(q + 1);
    for (const auto& [name, value] : req.headers)
        request.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    request.body = QByteArray::fromStdString(req.body);
    for (const auto& [name, part] : req.files)
        request.parts.append(
            {QString::fromStdString(name),
             part.filename.empty() ? std::nullopt : std::optional(QString::fromStdString(part.filename)),
             QByteArray::fromStdString(part.content_type), QByteArray::fromStdString(part.content)});

    std::optional<Reply> reply;
    QList<ResponderEntry> candidates;
    // Needs nothing but the request, so it is worked out before the lock is taken.
    const std::optional<QString> violation = WireForms::violation(request);
    {
        std::lock_guard lock(mutex);
        // Logged before a reply is chosen, so refused, stalled and dropped requests are in the log
        // too, and a waiting test sees a stalled request while it is still held.
        log.append(request);
        if (violation) {
            violations.append(*violation);
            reply = Reply::error(400, *violation);
        }
        // A refused request already has its reply and is not matched, so it does not use up a
        // scripted reply that was meant for a valid one.
        for (Script& script : scripts) {
            if (!reply && !script.replies.isEmpty()
                && matches(request.method, script.pattern, request, script.method)) {
                reply = script.replies.takeFirst();
                break;
            }
        }
        // Copies the matching responders out of the lock. A responder is test code and may call
        // putRecord() or emitStreamEvent(), which lock the same mutex and would hang if it were
        // still held.
        if (!reply) {
            for (const ResponderEntry& entry : responders)
                if (matches(request.method, entry.pattern, request, entry.method))
                    candidates.append(entry);
        }
    }
    for (const ResponderEntry& entry : candidates) {
        if (reply)
            break;
        reply = entry.responder(request);
    }
    bool streaming = false;
    if (!reply)
        reply = route(request, req, res, streaming);
    // openStream() has already filled in the response, and its provider will write the body.
    // Applying the placeholder reply here would only disturb it.
    if (streaming)
        return;

    const int fd = socketOf(req);
    if (reply->kind == Reply::Kind::Stall) {
        std::unique_lock lock(mutex);
        ++stalled;
        ++stallsBegun;
        // Tells whoever waits on the condition variable that the counters have changed; the mutex
        // is given up during the wait below, so stalledCount() can read them.
        changed.notify_all();
        // Suppose two releases have happened: seen is 2, and this reply waits until the counter
        // reads something else. Comparing numbers also guards against spurious wake-ups.
        const quint64 seen = releases;
        changed.wait(lock, [&] { return releases != seen || stopping; });
        --stalled;
        // When the backend shuts down the stalled answer is not delivered; the connection is cut
        // so that the thread ends quickly. After an ordinary release the code goes on and sends
        // the reply's status and body.
        if (stopping)
            reply->kind = Reply::Kind::Drop;
    }
    // Shutting the socket down in both directions makes the client see a lost connection instead
    // of an answer. On plain HTTP there is no descriptor, so the client gets the bare 500 set
    // here.
    if (reply->kind == Reply::Kind::Drop) {
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        res.status = 500;
        return;
    }
    res.status = reply->status;
    for (const auto& [name, value] : reply->headers)
        res.set_header(name.toStdString(), value.toStdString());
    if (!reply->body.isEmpty())
        res.set_content(reply->body.toStdString(), reply->contentType.toStdString());
}

// Chooses the built-in answer once no script or responder has given one. Paths that need no
// sign-in come first, and those that do follow after the lock is taken and the token is checked.
// For a stream it sets streaming, and the returned reply is then ignored.
FakeBackend::Reply FakeBackend::State::route(const Request& request, const httplib::Request& req,
                                             httplib::Response& res, bool& streaming)
{
    // Split first and decode afterwards, so that an encoded slash stays within its segment:
    // "/tasks/a%2Fb" becomes "tasks" and "a/b", two segments and not three.
    QList<QByteArray> segments = request.path.split('/');
    if (!segments.isEmpty() && segments.first().isEmpty())
        segments.removeFirst();
    for (QByteArray& segment : segments)
        segment = QByteArray::fromPercentEncoding(segment);
    if (segments.isEmpty())
        return Reply::error(404, QStringLiteral("Not found"));

    // Must come before the lock below, as routeAuth() takes the mutex itself. It also checks the
    // token only where its own routes call for one.
    if (segments[0] == "auth")
        return routeAuth(request, segments);
    if (segments[0] == "health" && segments.size() == 1)
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    if (segments.size() == 2 && segments[0] == "releases" && segments[1] == "latest.json" && request.method == "GET") {
        std::lock_guard lock(mutex);
        const QString page =
            releasePage.isEmpty() ? QStringLiteral("https://127.0.0.1:%1/download").arg(port) : releasePage;
        return Reply::json(200, QJsonObject{{QStringLiteral("latestVersion"), releaseVersion},
                                            {QStringLiteral("downloadPage"), page}});
    }
    // Product events need no sign-in; voice-command records do (below). What they
    // say was checked on arrival.
    if (segments.size() == 2 && segments[0] == "analytics" && segments[1] == "ingest" && request.method == "POST")
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});

    // Held from the token check until the answer is built, because user points into the shared
    // hash. The route functions called below rely on it and must not lock again.
    std::unique_lock lock(mutex);
    User* user = authorised(request);
    if (!user)
        return Reply::error(401, QStringLiteral("Unauthorized"));

    if (segments.size() == 2 && segments[0] == "sync" && segments[1] == "pull" && request.method == "GET")
        return routePull(request, *user);
    if (segments.size() == 2 && segments[0] == "sync" && segments[1] == "stream" && request.method == "GET") {
        // Registers the stream while the lock is still held, so no event for this user can fall
        // between the sign-in check and the registration.
        openStream(*user, req, res);
        streaming = true;
        return Reply::empty(200);
    }
    if (const auto collection = collectionOf(segments[0]))
        return routeRecords(request, *user, *collection, segments);
    if (segments.size() == 2 && segments[0] == "analytics" && segments[1] == "voice" && request.method == "POST")
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    if (segments.size() == 2 && segments[0] == "voice" && segments[1] == "parse" && request.method == "POST") {
        // Parsing uses only the request's body, so the lock is given up; user must not be touched
        // after this.
        lock.unlock();
        return routeVoiceParse(request);
    }
    if (segments.size() >= 2 && segments[0] == "ai")
        return routeAI(request, *user, segments);
    // Accepts the call without reading or storing what it says.
    if (segments.size() == 1 && segments[0] == "profile" && request.method == "POST")
        return Reply::empty(204);
    // Hears nothing: tests script the transcript they need.
    if (segments.size() == 2 && segments[0] == "voice" && segments[1] == "transcribe" && request.method == "POST")
        return Reply::json(200, QJsonObject{{QStringLiteral("transcript"), QString()}});
    return Reply::error(404, QStringLiteral("Not found"));
}

// Serves the paths under "auth". Sign-in takes two steps, otp/send and then otp/verify, which
// trades the code for a token. The function locks the mutex itself, so the caller must not hold
// it.
FakeBackend::Reply FakeBackend::State::routeAuth(const Request& request, const QList<QByteArray>& segments)
{
    // The path without its first segment: "/auth/otp/send" gives "otp/send".
    const QByteArray route = segments.mid(1).join('/');
    const QJsonObject body = request.json();
    std::unique_lock lock(mutex);
    if (request.method == "POST" && route == "otp/send") {
        const QString email = body.value(QStringLiteral("email")).toString();
        if (email.isEmpty())
            return Reply::error(400, QStringLiteral("A valid e-mail is required"));
        // The upper bound is exclusive, so codes run from 100000 to 999999 and have six digits. A
        // second request for the same address replaces the first code.
        const QString code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
        codes.insert(email, code);
        // The listener is copied and called after unlocking: it is test code and may well ask for
        // lastCode(), which needs the same mutex.
        auto listener = codeListener;
        lock.unlock();
        if (listener)
            listener(email, code);
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (request.method == "POST" && route == "otp/verify") {
        const QString email = body.value(QStringLiteral("email")).toString();
        const QString code = body.value(QStringLiteral("code")).toString();
        // The empty checks are needed: codes.value() gives an empty string for an address without
        // a code, and an empty code sent by the client would equal it.
        if (email.isEmpty() || code.isEmpty() || codes.value(email) != code)
            return Reply::error(401, QStringLiteral("Invalid or expired code"));
        // A code works once. A wrong guess above leaves it in place, so the right code can still
        // be sent.
        codes.remove(email);
        User& user = userFor(email);
        const QString token = newToken(user.id);
        return Reply::json(200, QJsonObject{
                                    {QStringLiteral("token"), token},
                                    {QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), user.id},
                                                                         {QStringLiteral("email"), user.email},
                                                                         {QStringLiteral("name"), user.name}}},
                                });
    }
    // Succeeds even for an unknown or missing token; signing out twice is no error.
    if (request.method == "POST" && route == "logout") {
        tokens.remove(request.bearerToken());
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (route == "me" && (request.method == "PUT" || request.method == "DELETE" || request.method == "GET")) {
        User* user = authorised(request);
        if (!user)
            return Reply::error(401, QStringLiteral("Unauthorized"));
        if (request.method == "PUT") {
            if (!body.value(QStringLiteral("name")).isString())
                return Reply::error(400, QStringLiteral("A name is required"));
            user->name = body.value(QStringLiteral("name")).toString();
        }
        if (request.method == "DELETE") {
            // Copied because the user object is destroyed by the removal, while the id is still
            // needed to find its tokens. All devices of the account are signed out with it.
            const QString id = user->id;
            userIds.remove(user->email);
            users.remove(id);
            for (auto it = tokens.begin(); it != tokens.end();)
                it = *it == id ? tokens.erase(it) : std::next(it);
            return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
        }
        return Reply::json(200,
                           QJsonObject{{QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), user->id},
                                                                            {QStringLiteral("email"), user->email},
                                                                            {QStringLiteral("name"), user->name}}}});
    }
    return Reply::error(404, QStringLiteral("Not found"));
}

// Answers a pull from the user's records. With both from and to it narrows entries, logs and tasks
// to those days in the client's zone; with either missing it sends everything. It is called with
// the lock held.
FakeBackend::Reply FakeBackend::State::routePull(const Request& request, User& user)
{
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QString from = query.queryItemValue(QStringLiteral("from"));
    const QString to = query.queryItemValue(QStringLiteral("to"));
    const bool ranged = !from.isEmpty() && !to.isEmpty();
    // A missing header, or one that is not a number, counts as 0, so days are then read in UTC.
    const int offset = request.header("X-TZ-Offset").value_or("0").toInt();
    auto inRange = [&](const QJsonObject& r, const char* key) {
        const QString day = localDay(r.value(QLatin1String(key)).toString(), offset);
        // Both ends are included. Comparing text is enough because "yyyy-MM-dd" sorts in date
        // order.
        return day >= from && day <= to;
    };
    auto all = [&](const QString& key) {
        const auto it = user.collections.find(key);
        return it == user.collections.end() ? QList<QJsonObject>() : it->second;
    };

    QJsonArray tasks, entries, logs, tags, dictionaries;
    // Tasks that the chosen entries and logs refer to. Entries and logs have to be gathered before
    // the tasks, or the set would be incomplete when the tasks are tested against it.
    QSet<QString> wantedTasks;
    QString earliest;
    for (const QJsonObject& e : all(QStringLiteral("timeEntries"))) {
        // Taken before the range test, so the earliest date covers the whole history and not just
        // the days asked for.
        const QString day = localDay(e.value(QStringLiteral("startedAt")).toString(), offset);
        if (earliest.isEmpty() || day < earliest)
            earliest = day;
        if (!ranged || inRange(e, "startedAt")) {
            entries.append(e);
            wantedTasks.insert(e.value(QStringLiteral("taskId")).toString());
        }
    }
    for (const QJsonObject& l : all(QStringLiteral("switchLogs"))) {
        if (!ranged || inRange(l, "switchedAt")) {
            logs.append(l);
            wantedTasks.insert(l.value(QStringLiteral("toTaskId")).toString());
            wantedTasks.insert(l.value(QStringLiteral("fromTaskId")).toString());
        }
    }
    for (const QJsonObject& t : all(QStringLiteral("tasks"))) {
        const QString day = localDay(t.value(QStringLiteral("createdAt")).toString(), offset);
        if (earliest.isEmpty() || day < earliest)
            earliest = day;
        // A task created on 2024-02-01 is still sent for the range 2024-03-04 to 2024-03-10 if an
        // entry from 2024-03-05 names it; otherwise the client would get an entry without its
        // task. Active tasks are sent whatever their date.
        if (!ranged || inRange(t, "createdAt") || wantedTasks.contains(t.value(QStringLiteral("id")).toString())
            || t.value(QStringLiteral("isActive")).toBool())
            tasks.append(t);
    }
    // Tags and dictionaries are sent in full for a range too.
    for (const QJsonObject& t : all(QStringLiteral("tags")))
        tags.append(t);
    for (const QJsonObject& d : all(QStringLiteral("dictionaries")))
        dictionaries.append(d);

    QJsonObject answer{
        {QStringLiteral("tasks"), tasks},
        {QStringLiteral("timeEntries"), entries},
        {QStringLiteral("switchLogs"), logs},
        {QStringLiteral("tags"), tags},
        {QStringLiteral("dictionaries"), dictionaries},
    };
    // A date set by the test wins over the one found. With no date set and no dated records the
    // key is left out, which differs from sending null.
    if (user.earliestDateSet)
        answer.insert(QStringLiteral("earliestDate"),
                      user.earliestDate ? QJsonValue(*user.earliestDate) : QJsonValue());
    else if (!earliest.isEmpty())
        answer.insert(QStringLiteral("earliestDate"), earliest);
    return Reply::json(200, answer);
}

// Creates, changes and deletes records in one collection. It runs with the lock held, which both
// the reference into the user's lists and signal() depend on.
FakeBackend::Reply FakeBackend::State::routeRecords(const Request& request, User& user, const QString& collection,
                                                    const QList<QByteArray>& segments)
{
    QList<QJsonObject>& list = user.collections[collection];
    auto find = [&](const QString& id) {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].value(QStringLiteral("id")).toString() == id)
                return i;
        return qsizetype(-1);
    };
    // A server-sent event that names only the collection. The client learns that something changed
    // and has to pull to see what.
    const QByteArray echo = "event: change\ndata: {\"collection\":\"" + collection.toUtf8() + "\"}\n\n";
    const QJsonDocument doc = QJsonDocument::fromJson(request.body);

    if (segments.size() == 1 && request.method == "POST") {
        const QJsonObject body = doc.object();
        if (!doc.isObject() || !body.value(QStringLiteral("id")).isString())
            return Reply::error(400, QStringLiteral("A record with a string \"id\" is required"));
        // A POST is an upsert: a known id replaces the stored record completely, and fields
        // missing from the new body are gone. That makes a repeated push harmless.
        const qsizetype at = find(body.value(QStringLiteral("id")).toString());
        QJsonObject record = body;
        if (collection == QLatin1String("dictionaries")) {
            // the backend stamps its terms; the app sends no times of its own
            const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
            // On replacement the first creation time is carried over, and only updatedAt moves on.
            record.insert(QStringLiteral("createdAt"),
                          at >= 0 ? list[at].value(QStringLiteral("createdAt")) : QJsonValue(now));
            record.insert(QStringLiteral("updatedAt"), now);
        }
        if (at >= 0)
            list[at] = record;
        else
            list.append(record);
        // Goes to all of the user's streams, including one held by the client that made the
        // change, so the app also hears echoes of its own pushes.
        if (options.echoChanges)
            signal(user.id, echo);
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (segments.size() == 2 && (request.method == "PATCH" || request.method == "DELETE")) {
        const QString id = QString::fromUtf8(segments[1]);
        // Unlike POST, changing or deleting an unknown id is an error. The check comes before the
        // body is looked at, so a bad PATCH for a missing record gets 404, not 400.
        const qsizetype at = find(id);
        if (at < 0)
            return Reply::error(404, QStringLiteral("Not found"));
        if (request.method == "PATCH") {
            if (!doc.isObject())
                return Reply::error(400, QStringLiteral("A JSON object is required"));
            const QJsonObject changes = doc.object();
            // Merges at the top level: fields not mentioned keep their values, a nested object is
            // replaced as a whole, and a null is stored as null instead of removing the field.
            for (auto it = changes.begin(); it != changes.end(); ++it)
                list[at].insert(it.key(), it.value());
        } else if (collection == QLatin1String("tasks")) {
            // a deleted task stays, marked, so other devices learn of it
            list[at].insert(QStringLiteral("status"), QStringLiteral("deleted"));
        } else {
            list.removeAt(at);
        }
        if (options.echoChanges)
            signal(user.id, echo);
        return Reply::json(200, QJsonObject{{QStringLiteral("ok"), true}});
    }
    return Reply::error(405, QStringLiteral("Method not allowed"));
}

// Reads a spoken command by its first words. "Switch to Design Review" gives the action "switch"
// and the task "design review", plus a taskId if the request's task list has that title. Text with
// no known verb gives "none".
FakeBackend::Reply FakeBackend::State::routeVoiceParse(const Request& request)
{
    const QJsonObject body = request.json();
    if (!body.value(QStringLiteral("transcript")).isString())
        return Reply::error(400, QStringLiteral("transcript is required"));
    const QString text = body.value(QStringLiteral("transcript")).toString().trimmed().toLower();
    QJsonObject intent{{QStringLiteral("action"), QStringLiteral("none")}, {QStringLiteral("task"), QString()}};
    // "switch to " and "start " end in a space and so need something after them: the transcript is
    // trimmed, and a bare "start" gives "none". "done" and "stop" may stand alone.
    static const QList<std::pair<QString, QString>> verbs = {
        {QStringLiteral("switch to "), QStringLiteral("switch")},
        {QStringLiteral("start "), QStringLiteral("start")},
        {QStringLiteral("done"), QStringLiteral("done")},
        {QStringLiteral("stop"), QStringLiteral("stop")},
    };
    for (const auto& [prefix, action] : verbs) {
        if (!text.startsWith(prefix))
            continue;
        const QString title = text.mid(prefix.size()).trimmed();
        intent.insert(QStringLiteral("action"), action);
        intent.insert(QStringLiteral("task"), title);
        // Titles are compared in lower case, as the transcript already is. If several tasks share
        // the title, the last one in the list gives the id, because each insert overwrites the one
        // before.
        for (const QJsonValue& t : body.value(QStringLiteral("tasks")).toArray()) {
            const QJsonObject task = t.toObject();
            if (!title.isEmpty() && task.value(QStringLiteral("title")).toString().toLower() == title)
                intent.insert(QStringLiteral("taskId"), task.value(QStringLiteral("id")).toString());
        }
        break;
    }
    return Reply::json(200, intent);
}

// The assistant, scripted: the day's figures come from the user's records (read
// in the client's zone), the words are fixed. Tests script other answers.
FakeBackend::Reply FakeBackend::State::routeAI(const Request& request, const User& user,
                                               const QList<QByteArray>& segments)
{
    const QUrlQuery query(QString::fromLatin1(request.query));
    const QByteArray route = segments.mid(1).join('/');
    if (request.method == "GET" && route == "summary/daily") {
        const QString day = query.queryItemValue(QStringLiteral("date"));
        if (day.isEmpty())
            return Reply::error(400, QStringLiteral("date is required"));
        // The same header and the same zone rule as in routePull(), so both place an entry on the
        // same day.
        const int offset = request.header("X-TZ-Offset").value_or("0").toInt();
        const auto all = [&](const char* key) {
            const auto it = user.collections.find(QLatin1String(key));
            return it == user.collections.end() ? QList<QJsonObject>() : it->second;
        };
        // Two lookups lead from an entry to its project's name: the entry's task gives the tag id,
        // and the tag id gives the name.
        QHash<QString, QString> projectOfTask;
        for (const QJsonObject& t : all("tasks"))
            projectOfTask.insert(t.value(QStringLiteral("id")).toString(), t.value(QStringLiteral("tagId")).toString());
        QHash<QString, QString> projectNames;
        for (const QJsonObject& t : all("tags"))
            projectNames.insert(t.value(QStringLiteral("id")).toString(), t.value(QStringLiteral("name")).toString());
        qint64 totalMs = 0;
        qint64 focusBlocks = 0;
        QSet<QString> tasks;
        QHash<QString, qint64> msByProject;
        for (const QJsonObject& e : all("timeEntries")) {
            const QString started = e.value(QStringLiteral("startedAt")).toString();
            const QDateTime from = QDateTime::fromString(started, Qt::ISODateWithMs);
            const QDateTime to =
                QDateTime::fromString(e.value(QStringLiteral("endedAt")).toString(), Qt::ISODateWithMs);
            // An entry counts in full on the day it started, even if it runs past midnight. One
            // without a valid end, such as one still running, is left out.
            if (localDay(started, offset) != day || !from.isValid() || !to.isValid())
                continue;
            // An end before the start counts as 0 ms instead of lowering the total; its task is
            // still counted.
            const qint64 ms = qMax<qint64>(0, from.msecsTo(to));
            const QString taskId = e.value(QStringLiteral("taskId")).toString();
            totalMs += ms;
            // A focus block is an entry of at least 25 minutes, or 1,500,000 ms. Entries of 30 and
            // 10 minutes give a totalMs of 2,400,000 and one focus block.
            focusBlocks += ms >= 25 * 60 * 1000 ? 1 : 0;
            tasks.insert(taskId);
            // Summed by name, so two tags with the same name count as one project. Time without a
            // known project gathers under the empty name, which the search below passes over.
            msByProject[projectNames.value(projectOfTask.value(taskId))] += ms;
        }
        QJsonObject stats{{QStringLiteral("totalMs"), totalMs},
                          {QStringLiteral("taskCount"), qint64(tasks.size())},
                          {QStringLiteral("focusBlocks"), focusBlocks},
                          {QStringLiteral("topProject"), QJsonValue::Null}};
        QString top;
        // Finds the largest sum. The comparison is strict, so in a tie the project met first in
        // the hash's order is kept, and that order is not fixed; tests should avoid ties.
        for (auto it = msByProject.cbegin(); it != msByProject.cend(); ++it)
            if (!it.key().isEmpty() && (top.isEmpty() || it.value() > msByProject.value(top)))
                top = it.key();
        if (!top.isEmpty())
            stats.insert(QStringLiteral("topProject"), top);
        const QString narrative =
            tasks.isEmpty()
                ? QStringLiteral("Nothing tracked yet today. Start a task and this summary fills in as you go.")
                : QStringLiteral("A steady day so far: most of your time went to a few tasks, with room left for "
                                 "a longer focus block this afternoon.");
        return Reply::json(200,
                           QJsonObject{{QStringLiteral("narrative"), narrative}, {QStringLiteral("stats"), stats}});
    }
    if (request.method == "GET" && route == "reports/narrative") {
        const QString from = query.queryItemValue(QStringLiteral("from"));
        const QString to = query.queryItemValue(QStringLiteral("to"));
        if (from.isEmpty() || to.isEmpty())
            return Reply::error(400, QStringLiteral("from and to are required"));
        // Both dates go into one arg() call, so a "%2" inside the first one is not taken for a
        // placeholder.
        return Reply::json(200, QJsonObject{{QStringLiteral("narrative"),
                                             QStringLiteral("From %1 to %2 your time went mostly to your top project, "
                                                            "in long stretches early in the week.")
                                                 .arg(from, to)}});
    }
    if (request.method == "POST" && route == "query") {
        const QJsonValue question = request.json().value(QStringLiteral("question"));
        if (!question.isString() || question.toString().trimmed().isEmpty())
            return Reply::error(400, QStringLiteral("question is required"));
        QJsonArray citations;
        const auto it = user.collections.find(QStringLiteral("timeEntries"));
        if (it != user.collections.end() && !it->second.isEmpty()) {
            // Cites the entry at the end of the list, that is the one stored last, which need not
            // be the latest by time. Without entries the citations stay an empty array.
            const QJsonObject e = it->second.last();
            citations.append(
                QJsonObject{{QStringLiteral("taskId"), e.value(QStringLiteral("taskId")).toString()},
                            {QStringLiteral("timeMs"), e.value(QStringLiteral("durationMs")).toInteger()}});
        }
        return Reply::json(200, QJsonObject{{QStringLiteral("answer"),
                                             QStringLiteral("You asked: \"%1\". Going by your tracked time, most of it "
                                                            "went to the tasks you worked on longest this week.")
                                                 .arg(question.toString())},
                                            {QStringLiteral("citations"), citations}});
    }
    return Reply::error(404, QStringLiteral("Not found"));
}

// Registers a stream and hands the response to a provider that the server calls again and again on
// this request's thread until the stream ends. The caller holds the lock during the set-up; the
// provider takes it itself on each call.
void FakeBackend::State::openStream(User& user, const httplib::Request& req, httplib::Response& res)
{
    auto stream = std::make_shared<Stream>();
    stream->userId = user.id;
    stream->fd = socketOf(req);
    if (options.streamGreeting)
        stream->pending.push_back(":ok\n\n");
    // Listed before the first byte is written, so events signalled from here on are queued for it
    // and waitForStreams() can count it.
    streams.push_back(stream);
    changed.notify_all();

    State* state = this;
    res.status = 200;
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [state, stream](size_t, httplib::DataSink& sink) {
            using Clock = std::chrono::steady_clock;
            const std::chrono::milliseconds keepAlive = state->options.keepAlive;
            std::unique_lock lock(state->mutex);
            // Wake for the next keep-alive too; 20 ms is how often a gone client is noticed.
            std::chrono::milliseconds wait = 20ms;
            // With a keep-alive of 50 ms and the last write 45 ms ago the wait is 5 ms; 10 ms ago
            // would give 40, cut to 20. An overdue one gives 0. Rounding up avoids waking just
            // short of the due time and going round once more for nothing.
            if (keepAlive > 0ms)
                wait = std::clamp(
                    std::chrono::ceil<std::chrono::milliseconds>(stream->lastWrite + keepAlive - Clock::now()), 0ms,
                    wait);
            state->changed.wait_for(lock, wait,
                                    [&] { return !stream->pending.empty() || stream->closed || state->stopping; });
            // Tested before the pending blocks, so a dropped stream does not deliver them first.
            if (state->stopping || (stream->closed && stream->drop)) {
                if (stream->fd >= 0)
                    ::shutdown(stream->fd, SHUT_RDWR);
                return false;
            }
            if (!stream->pending.empty()) {
                // Copied out of the queue, then written without the lock: a slow client must not
                // hold up the other threads. A failed write returns false, which ends the stream.
                const QByteArray block = stream->pending.front();
                stream->pending.pop_front();
                stream->lastWrite = Clock::now();
                lock.unlock();
                return sink.write(block.constData(), size_t(block.size()));
            }
            // Reached only when no block is pending, so a normal close delivers what was queued
            // before done() ends the response.
            if (stream->closed) {
                lock.unlock();
                sink.done();
                return true;
            }
            // Measured from the last write of either kind, so a busy stream sends no keep-alives.
            // A keepAlive of zero turns them off.
            if (keepAlive > 0ms && Clock::now() - stream->lastWrite >= keepAlive) {
                stream->lastWrite = Clock::now();
                lock.unlock();
                static constexpr char comment[] = ": keepalive\n\n";
                // The size without the terminating zero, which must not go onto the wire.
                return sink.write(comment, sizeof comment - 1);
            }
            lock.unlock();
            // The client sends nothing on a stream; anything readable means it has gone.
            if (stream->fd < 0)
                return true;
            char probe;
            const ssize_t n = ::recv(stream->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            // True only when recv() reports that nothing is there for now, and the server then
            // calls the provider again. An end of the connection (0), readable bytes or another
            // error ends the stream. Peeking leaves the bytes in place, and MSG_DONTWAIT keeps the
            // call from blocking.
            return !(n == 0 || n > 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK));
        },
        [state, stream](bool) {
            // Called when the response is over, however it ended, so openStreams() goes down after
            // a client leaves as well as after closeStreams().
            std::lock_guard lock(state->mutex);
            state->streams.remove(stream);
            state->changed.notify_all();
        });
}
