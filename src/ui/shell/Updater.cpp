/*
 * Runs one update check at a time and holds its outcome for the interface. The constructor keeps
 * the feed's address only if it passes, and an invalid m_feed turns checks off. checkForUpdates
 * sends the request, finish judges the reply, and post stores the outcome that the result texts
 * are built from until it is dismissed. m_reply doubles as the mark of a check under way.
 */
#include "Updater.h"

#include "platform/UrlOpener.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

Q_LOGGING_CATEGORY(lcUpdates, "pendro.updates")

constexpr int feedTimeoutMs = 15'000;

} // namespace

Updater::Updater(Dependencies deps, QObject* parent) : QObject(parent), m_deps(std::move(deps))
{
    // No address is the ordinary case of a build without checks, so it is not logged as a problem.
    if (m_deps.feedUrl.isEmpty())
        return;
    const QUrl feed(m_deps.feedUrl, QUrl::StrictMode);
    // A feed read in the clear could be answered by anyone on the way.
    if (!feed.isValid() || feed.scheme() != u"https" || feed.host().isEmpty()) {
        qCWarning(lcUpdates) << "the update feed is not an https address; update checks are off:" << m_deps.feedUrl;
        return;
    }
    m_feed = feed;
}

Updater::~Updater()
{
    // abort() emits finished at once, so finish() runs here, while the members still exist, and
    // schedules the reply's deletion.
    if (m_reply)
        m_reply->abort();
}

void Updater::start()
{
    if (m_started)
        return;
    m_started = true;
}

QString Updater::aboutText() const
{
    if (!hasFeed())
        return QStringLiteral("This build does not check for updates: they come with your system's packages.");
    return QStringLiteral("Pendro checks for updates when you ask, and opens the download page of a newer version "
                          "in your browser.");
}

QString Updater::cannotCheckReason() const
{
    if (!hasFeed())
        return QStringLiteral("Updates come with your system's packages.");
    if (m_reply)
        return QStringLiteral("Checking for updates…");
    return {};
}

void Updater::checkForUpdates()
{
    start();
    // Recorded before the early returns, so requests that join a running check or find no feed
    // count too.
    if (m_deps.logEvent)
        m_deps.logEvent(QStringLiteral("update_check"));
    if (m_reply)
        return; // the check under way answers this one too
    if (!m_feed.isValid() || !m_deps.network) {
        post(Outcome::Unavailable);
        return;
    }
    QNetworkRequest request(m_feed);
    // A transfer that stalls for this long is aborted and reaches finish() as an error.
    request.setTransferTimeout(feedTimeoutMs);
    // A redirect must keep the scheme, host and port, so it cannot lead away from the https
    // address the constructor accepted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_deps.tls)
        request.setSslConfiguration(*m_deps.tls);
    m_reply = m_deps.network->get(request);
    QNetworkReply* reply = m_reply;
    connect(reply, &QNetworkReply::readyRead, this, [reply] {
        // Nothing is read before finish(), so the bytes available are the whole body so far; a
        // body over the limit is cut off while it is still arriving.
        if (reply->bytesAvailable() > maxFeedBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
    Q_EMIT canCheckForUpdatesChanged();
}

void Updater::finish(QNetworkReply* reply)
{
    // This runs inside the reply's own signal, so the reply must outlive the call; deletion waits
    // for the event loop.
    reply->deleteLater();
    // Cleared before the signal, so that listeners asking canCheckForUpdates() already see the
    // check as over.
    m_reply = nullptr;
    Q_EMIT canCheckForUpdatesChanged();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is tested as well because a reply such as 204 carries no error but no feed
    // either; without a response the status is 0.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qCWarning(lcUpdates) << "the update check failed:" << status << reply->errorString();
        post(Outcome::Failed);
        return;
    }
    m_latest = UpdateFeed::parse(reply->read(maxFeedBytes + 1).left(maxFeedBytes));
    if (!m_latest) {
        qCWarning(lcUpdates) << "the update feed could not be read";
        post(Outcome::Failed);
        return;
    }
    // Newer is posted only with m_latest filled, which resultMessage() relies on when it
    // dereferences it.
    post(m_latest->isNewerThan(m_deps.currentVersion) ? Outcome::Newer : Outcome::UpToDate);
}

void Updater::post(Outcome outcome)
{
    // Signals even when the outcome repeats, so a second check with the same result is still
    // announced.
    m_outcome = outcome;
    Q_EMIT resultChanged();
}

QString Updater::resultTitle() const
{
    switch (m_outcome) {
    case Outcome::Newer: return QStringLiteral("A new version of Pendro is available");
    case Outcome::UpToDate: return QStringLiteral("You're up to date.");
    case Outcome::Failed:
    case Outcome::Unavailable: return QStringLiteral("Could not check for updates");
    case Outcome::None: break;
    }
    return {};
}

QString Updater::resultMessage() const
{
    switch (m_outcome) {
    case Outcome::Newer:
        return QStringLiteral("Pendro %1 is available; you have %2.")
            .arg(m_latest->latestVersion.toString(), m_deps.currentVersion);
    case Outcome::UpToDate: return QStringLiteral("Pendro %1 is the newest version.").arg(m_deps.currentVersion);
    case Outcome::Failed:
        return QStringLiteral("The update server could not be reached or sent something unexpected. Try again later.");
    case Outcome::Unavailable:
        return QStringLiteral("This build of Pendro is updated by your system's package manager.");
    case Outcome::None: break;
    }
    return {};
}

void Updater::openDownloadPage()
{
    // The tests run left to right: the page is opened only for a newer version, and the warning
    // follows only a failed open. The outcome is dismissed either way.
    if (m_outcome == Outcome::Newer && m_latest && m_deps.urls && !m_deps.urls->open(m_latest->downloadPage))
        qCWarning(lcUpdates) << "the download page could not be opened:" << m_latest->downloadPage;
    dismissResult();
}

void Updater::dismissResult()
{
    if (m_outcome == Outcome::None)
        return;
    m_outcome = Outcome::None;
    Q_EMIT resultChanged();
}
