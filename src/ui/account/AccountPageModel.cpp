/*
 * Gives an account page its values from SignInServices: setServices wires the sources' signals to
 * the model's own, and the counts and status texts are computed from the live services on each
 * read. The typed name and the role are copies held here. A new name reaches the stored defaults
 * after the backend has accepted it, while a role is stored first and uploaded afterwards.
 * Sign-out and deletion run in the services, and their progress comes back through endingChanged.
 */
#include "AccountPageModel.h"

#include "AccountInitials.h"
#include "SignedInEmail.h"
#include "backend/AuthService.h"
#include "net/TokenStore.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "store/AppStore.h"
#include "store/SyncOutbox.h"
#include "store/TextLimits.h"
#include "ui/onboarding/OnboardingOptions.h"

AccountPageModel::AccountPageModel(QObject* parent) : QObject(parent) {}

void AccountPageModel::setServices(SignInServices* services)
{
    if (m_services == services)
        return;
    // The senders are several objects, so their handles are kept in one list; a connection left
    // over would let the former services go on emitting this page's signals.
    for (const auto& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    // Has to be set before storedName() and refreshEmail() run below, as both read it.
    m_services = services;
    if (m_services) {
        // Read once, when the page is made.
        m_displayName = storedName();
        m_roleSlug = m_services->defaults().string(SettingsKeys::profileRole).value_or(QString());
        m_connections << connect(&m_services->notifications(), &NotificationCenter::posted, this,
                                 [this](const QString& name) {
                                     if (name == QLatin1String(NotificationCenter::AuthStateChanged))
                                         refreshEmail();
                                 });
        m_connections << connect(m_services, &SignInServices::endingChanged, this, &AccountPageModel::endingChanged);
        // One lambda serves the records and the outbox because countsChanged also notifies the
        // sync status text and the sign-out message.
        const auto counts = [this] { Q_EMIT countsChanged(); };
        StoreRecords* records = &m_services->store().records();
        SyncOutbox* outbox = &m_services->outbox();
        m_connections << connect(records, &StoreRecords::tasksChanged, this, counts);
        m_connections << connect(records, &StoreRecords::timeEntriesChanged, this, counts);
        m_connections << connect(records, &StoreRecords::switchLogsChanged, this, counts);
        m_connections << connect(outbox, &SyncOutbox::pendingCountChanged, this, counts);
        m_connections << connect(&outbox->drain().status(), &OutboxStatus::parkedReasonChanged, this, counts);
    }
    refreshEmail(); // the page has just come on screen
    Q_EMIT servicesChanged();
    Q_EMIT nameChanged();
    Q_EMIT roleChanged();
    Q_EMIT countsChanged();
    Q_EMIT endingChanged();
}

void AccountPageModel::refreshEmail()
{
    m_email = m_services ? signedInEmail(m_services->defaults(), m_services->tokens()) : std::nullopt;
    Q_EMIT authChanged();
}

QString AccountPageModel::storedName() const
{
    return m_services ? m_services->defaults().string(SettingsKeys::authName).value_or(QString()) : QString();
}

// ---- the name ----

void AccountPageModel::setDisplayName(const QString& name)
{
    if (m_displayName == name)
        return;
    m_displayName = name;
    Q_EMIT nameChanged();
}

QString AccountPageModel::initials() const
{
    return profileInitials(m_displayName, email());
}

bool AccountPageModel::isNameChanged() const
{
    return editedLine(m_displayName, storedName()).has_value();
}

QString AccountPageModel::shownName() const
{
    return shownLine(m_displayName);
}

void AccountPageModel::saveDisplayName()
{
    // A second Return while a change is sent starts another; the answers are
    // applied in the order they arrive.
    if (!m_services || !isNameChanged())
        return;
    const QString name = cleanTypedText(m_displayName);
    const QString token = m_services->tokens().currentAuthToken().value_or(QString());
    // A missing and an empty token end up alike: nothing is sent, and the typed name stays in the
    // field beside the error.
    if (token.isEmpty()) {
        m_nameError = QStringLiteral("Sign in again to change your name.");
        Q_EMIT nameChanged();
        return;
    }
    m_nameSaving = true;
    m_nameError.reset();
    Q_EMIT nameChanged();
    runSaveName(token, name);
}

QCoro::Task<> AccountPageModel::runSaveName(QString token, QString name)
{
    QPointer<AccountPageModel> self(this);
    const QPointer<SignInServices> services = m_services;
    const auto saved = co_await services->auth().changeName(token, name);
    // The page or the services may have been destroyed during the wait, so no member may be
    // touched before this check.
    if (!self || !services)
        co_return;
    m_nameSaving = false;
    if (saved) {
        m_nameError.reset();
        // Stored before the post and the final nameChanged, so that a reader of the defaults on
        // either signal finds the new name and isNameChanged compares against it.
        services->defaults().setString(SettingsKeys::authName, name);
        m_displayName = name;
        services->notifications().post(QString::fromLatin1(NotificationCenter::ProfileChanged));
    } else {
        m_nameError = saved.error(); // the typed text stays for another try
    }
    Q_EMIT nameChanged();
}

// ---- the role ----

QString AccountPageModel::roleLabel() const
{
    // The leading :: picks the free function over the member of the same name. A slug that matches
    // no option ends at "Not set".
    for (const OnboardingOption& option : ::roleOptions())
        if (option.value == m_roleSlug)
            return option.label;
    return QStringLiteral("Not set");
}

QVariantList AccountPageModel::roleOptions() const
{
    return optionsForQml(::roleOptions());
}

void AccountPageModel::setRole(const QString& slug)
{
    if (!m_services)
        return;
    m_roleSlug = slug;
    Q_EMIT roleChanged();
    {
        // The role and its pending flag are written before the token is looked up, so the choice
        // is kept whether or not an upload follows; the inner scope closes the group before that
        // upload starts.
        UserDefaults::Group group(m_services->defaults());
        m_services->defaults().setString(SettingsKeys::profileRole, slug);
        m_services->defaults().setBool(SettingsKeys::profilePendingSync, true);
    }
    // Without a session the pending flag keeps it for the next upload.
    if (const auto token = m_services->tokens().currentAuthToken()) {
        const SignInServices::UploadProfile upload = m_services->uploadProfile();
        upload(*token);
    }
}

QString AccountPageModel::timeZoneText() const
{
    if (!m_services)
        return QString();
    // Every slash is spaced out, so "America/Argentina/Buenos_Aires" becomes "America / Argentina
    // / Buenos_Aires"; underscores stay.
    return QString::fromUtf8(m_services->clock().timeZone().id()).replace(u'/', QStringLiteral(" / "));
}

// ---- storage and sync ----

int AccountPageModel::taskCount() const
{
    return m_services ? int(m_services->store().tasks().size()) : 0;
}

// Every record held on this machine, whatever its day: the whole history.
int AccountPageModel::entryCount() const
{
    return m_services ? int(m_services->store().timeEntries().size()) : 0;
}

int AccountPageModel::logCount() const
{
    return m_services ? int(m_services->store().switchLogs().size()) : 0;
}

QString AccountPageModel::syncStatusText() const
{
    if (!m_services)
        return QString();
    const SyncOutbox& outbox = m_services->outbox();
    // The empty queue is tested first, so a parked reason shows only while something waits;
    // without a reason the count is shown, as in "3 waiting".
    if (outbox.pendingCount() == 0)
        return QStringLiteral("Synced");
    if (outbox.drain().status().parkedReason())
        return *outbox.drain().status().parkedReason();
    return QStringLiteral("%1 waiting").arg(outbox.pendingCount());
}

QString AccountPageModel::signOutAlertMessage() const
{
    const QString closing = QStringLiteral("You'll need to sign in again to sync.");
    const int pending = m_services ? m_services->outbox().pendingCount() : 0;
    // With nothing pending the promise to send is left out. One pending gives "1 unsynced change",
    // three give "3 unsynced changes".
    if (pending < 1)
        return closing;
    return QStringLiteral("We'll try to send %1 unsynced %2 first; anything that can't be sent waits for your next "
                          "sign-in on this computer. ")
               .arg(pending)
               .arg(pending == 1 ? QStringLiteral("change") : QStringLiteral("changes"))
           + closing;
}

// ---- ending the session ----

bool AccountPageModel::signingOut() const
{
    return m_services && m_services->signingOut();
}

bool AccountPageModel::deleteBusy() const
{
    return m_services && m_services->deleting();
}

QString AccountPageModel::signOutLabel() const
{
    return signingOut() ? QStringLiteral("Signing out…") : QStringLiteral("Sign out");
}

QString AccountPageModel::deleteLabel() const
{
    return deleteBusy() ? QStringLiteral("Deleting…") : QStringLiteral("Delete…");
}

void AccountPageModel::signOut()
{
    if (!m_services || signingOut())
        return;
    m_services->signOut(); // runs on when the page goes away
}

void AccountPageModel::deleteAccount()
{
    // Without the busy test a second call would get the services' empty answer for a deletion
    // already running and store it as this page's error.
    if (!m_services || deleteBusy())
        return;
    // No signal is needed here: deleteAccount() in the services raises its flag before it first
    // waits, and the endingChanged that follows makes the page read the cleared error too.
    m_deleteError.reset();
    runDelete();
}

QCoro::Task<> AccountPageModel::runDelete()
{
    QPointer<AccountPageModel> self(this);
    const auto deleted = co_await m_services->deleteAccount();
    if (!self)
        co_return;
    if (!deleted)
        m_deleteError = deleted.error();
    // The services emit endingChanged when their flag falls, which is before the result arrives
    // here; this second one publishes m_deleteError.
    Q_EMIT endingChanged();
}
