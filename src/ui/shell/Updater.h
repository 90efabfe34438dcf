#pragma once

#include "UpdateFeed.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class UrlOpener;

// The update check. Packaged installs are updated by the system's package manager,
// so a build checks only when it names a release feed (an https address): a check
// reads the feed, compares the latest version with this one and tells the user,
// offering the download page in the browser. Nothing is ever downloaded or run.
// Made unstarted; started once (the first bootstrap, or a first check).
class Updater : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the app")
    // Whether a check can run now: a feed is named and no check is under way.
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
    // What this build does about updates, in a sentence for the settings page.
    Q_PROPERTY(QString aboutText READ aboutText CONSTANT)
    // Why a check cannot run now; empty while it can.
    Q_PROPERTY(QString cannotCheckReason READ cannotCheckReason NOTIFY canCheckForUpdatesChanged)
    // The outcome of the last check, until the user dismisses it.
    Q_PROPERTY(bool resultPending READ resultPending NOTIFY resultChanged)
    Q_PROPERTY(QString resultTitle READ resultTitle NOTIFY resultChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY resultChanged)
    Q_PROPERTY(bool resultOffersDownload READ resultOffersDownload NOTIFY resultChanged)
public:
    struct Dependencies
    {
        QNetworkAccessManager* network = nullptr;
        QString feedUrl;                      // empty: this build does not check
        std::optional<QSslConfiguration> tls; // the feed's trust; none: the system's
        QString currentVersion;
        UrlOpener* urls = nullptr;
        std::function<void(const QString& event)> logEvent;
    };

    enum class Outcome { None, UpToDate, Newer, Failed, Unavailable };
    Q_ENUM(Outcome)

    // The largest feed read; anything longer is not a feed.
    static constexpr qint64 maxFeedBytes = 64 * 1024;

    explicit Updater(Dependencies deps, QObject* parent = nullptr);
    ~Updater() override;

    bool started() const { return m_started; }
    // Once: later calls do nothing.
    void start();

    // An https release feed is named: checks can run.
    bool hasFeed() const { return m_feed.isValid(); }
    bool canCheckForUpdates() const { return hasFeed() && !m_reply; }
    QString aboutText() const;
    QString cannotCheckReason() const;
    // A check the user asked for: starts the updater if need be, records
    // "update_check", reads the feed and posts the outcome.
    Q_INVOKABLE void checkForUpdates();
    // Hands the newer version's download page to the browser and dismisses the outcome.
    Q_INVOKABLE void openDownloadPage();
    Q_INVOKABLE void dismissResult();

    Outcome outcome() const { return m_outcome; }
    bool resultPending() const { return m_outcome != Outcome::None; }
    QString resultTitle() const;
    QString resultMessage() const;
    bool resultOffersDownload() const { return m_outcome == Outcome::Newer; }

Q_SIGNALS:
    void canCheckForUpdatesChanged();
    void resultChanged();

private:
    void finish(QNetworkReply* reply);
    void post(Outcome outcome);

    Dependencies m_deps;
    QUrl m_feed; // valid only for an https address
    bool m_started = false;
    QPointer<QNetworkReply> m_reply;
    Outcome m_outcome = Outcome::None;
    std::optional<UpdateFeed> m_latest;
};
