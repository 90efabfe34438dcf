/*
 * Reads, writes and deletes secrets with D-Bus calls, as coroutines that leave the event loop
 * running while they wait. Each public operation takes a numbered turn, runs its "Now" coroutine
 * and ends the turn, so one store's operations run one at a time. Reading and removing start by
 * finding and unlocking the items, writing by finding or making the default collection. Reading
 * and writing then open a session whose key encrypts the secret on the bus. A helper that fails
 * fills the caller's Result and returns an empty optional or false, and the caller returns that
 * Result unchanged.
 */
#include "platform/SecretServiceStore.h"

#include "platform/SecretSessionKey.h"

#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <memory>

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.secrets");
const QString servicePath = QStringLiteral("/org/freedesktop/secrets");
const QString serviceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString collectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString itemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString promptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString sessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
const QString nothing = QStringLiteral("/"); // "no prompt", "no collection"
const QString defaultAlias = QStringLiteral("default");
const QString completedSignal = QStringLiteral("Completed");
// QDBusConnection connects by name here, so this text must match the slot in PromptWaiter, name
// and parameter type both.
constexpr const char* completedSlot = SLOT(completed(QDBusMessage));

using Attributes = QMap<QString, QString>;

// The service's Secret struct (oayays).
struct SecretValue
{
    QDBusObjectPath session;
    QByteArray parameters; // the IV
    QByteArray value;
    QString contentType;
};

} // namespace

// The macro specializes a Qt template, so it has to stand outside the unnamed namespace, and ahead
// of the code that puts a SecretValue into a QVariant.
Q_DECLARE_METATYPE(SecretValue)

namespace {

// The order of the fields is the wire format: this operator and the one below must both follow the
// struct's D-Bus signature.
QDBusArgument& operator<<(QDBusArgument& out, const SecretValue& secret)
{
    out.beginStructure();
    out << secret.session << secret.parameters << secret.value << secret.contentType;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, SecretValue& secret)
{
    in.beginStructure();
    in >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    in.endStructure();
    return in;
}

// What QtKeychain stored a password under; "plaintext": the secret is the text's UTF-8.
Attributes lookupAttributes(const QString& service, const QString& account)
{
    return {{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
}

// What a new item is stored with. Searches use only the two lookup attributes, so an item is found
// whatever its schema and type say.
Attributes itemAttributes(const QString& service, const QString& account)
{
    Attributes attributes = lookupAttributes(service, account);
    attributes.insert(QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain"));
    attributes.insert(QStringLiteral("type"), QStringLiteral("plaintext"));
    return attributes;
}

// The keys are full D-Bus property names. The attributes are wrapped as their own map type, which
// the constructor registers, so that they travel as a string-to-string map.
QVariantMap itemProperties(const QString& service, const QString& account)
{
    return {
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), QStringLiteral("%1 (%2)").arg(service, account)},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"),
         QVariant::fromValue(itemAttributes(service, account))},
    };
}

QVariantMap collectionProperties()
{
    return {{QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Login")}};
}

SecretStore::Result failed(SecretStore::Status status, const QString& why)
{
    SecretStore::Result result;
    result.status = status;
    result.error = why;
    return result;
}

// A failed call as a result. The service's messages name objects, never secrets.
SecretStore::Result failedCall(const QDBusMessage& reply, const QString& doing)
{
    const QString name = reply.errorName();
    static const QStringList unavailable = {
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
        QStringLiteral("org.freedesktop.Secret.Error.IsLocked"),
    };
    // The bus has a family of errors for a service it could not start, such as Spawn.ExecFailed,
    // so those match by prefix. Unavailable thus covers a service that is missing, silent or
    // locked; an object that no longer exists is NotFound, and the rest is Failed.
    const bool away = unavailable.contains(name) || name.startsWith(QStringLiteral("org.freedesktop.DBus.Error.Spawn"));
    const SecretStore::Status status = name == QStringLiteral("org.freedesktop.Secret.Error.NoSuchObject")
                                           ? SecretStore::Status::NotFound
                                       : away ? SecretStore::Status::Unavailable
                                              : SecretStore::Status::Failed;
    return failed(status, doing + QStringLiteral(": ") + reply.errorMessage() + QStringLiteral(" (") + name + u')');
}

// A reply with fewer arguments than expected gives an invalid QVariant instead of an access past
// the list's end.
QVariant argument(const QDBusMessage& reply, int index)
{
    const QList<QVariant> arguments = reply.arguments();
    return index < arguments.size() ? arguments.at(index) : QVariant();
}

QDBusObjectPath pathArgument(const QDBusMessage& reply, int index)
{
    return qdbus_cast<QDBusObjectPath>(argument(reply, index));
}

// A value that D-Bus declares as a variant arrives wrapped in QDBusVariant; one that is not
// wrapped passes through as it is.
QVariant unwrap(const QVariant& value)
{
    return value.canConvert<QDBusVariant>() ? value.value<QDBusVariant>().variant() : value;
}

// Waits for a prompt's Completed signal, or for the service to leave the bus.
class PromptWaiter : public QObject
{
    Q_OBJECT
public:
    // True until Completed says otherwise, so a service that leaves the bus in the middle of a
    // prompt counts as a dismissal.
    bool dismissed = true;
    QVariant result;

Q_SIGNALS:
    void done();

public Q_SLOTS:
    void completed(const QDBusMessage& signal)
    {
        dismissed = argument(signal, 0).toBool();
        result = unwrap(argument(signal, 1));
        Q_EMIT done();
    }
};

} // namespace

// One encrypted session, living as long as the read or write that opened it. As a local of the
// coroutine it is closed on every way out, early returns included.
struct SecretServiceStore::Session
{
    QDBusConnection bus;
    QDBusObjectPath path;
    std::unique_ptr<SecretSessionKey> key;

    ~Session()
    {
        // The path is empty until OpenSession has succeeded, and then there is nothing to close.
        // send() does not wait for an answer, so the destructor does not block.
        if (!path.path().isEmpty())
            bus.send(
                QDBusMessage::createMethodCall(serviceName, path.path(), sessionInterface, QStringLiteral("Close")));
    }
};

SecretServiceStore::SecretServiceStore(const QDBusConnection& bus, QObject* parent) : SecretStore(parent), m_bus(bus)
{
    // Runs once per process, with the first store. QtDBus can marshal these two types only after
    // they are registered.
    static const bool registered = [] {
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<SecretValue>();
        return true;
    }();
    Q_UNUSED(registered);
}

SecretServiceStore::~SecretServiceStore() = default;

// The result is held in a local so that the turn ends before it is handed back. An operation that
// returned without endTurn() would leave the later ones waiting for good; write() and remove()
// follow the same pattern.
QCoro::Task<SecretStore::Result> SecretServiceStore::read(const QString& service, const QString& account)
{
    co_await takeTurn();
    const Result result = co_await readNow(service, account);
    endTurn();
    co_return result;
}

QCoro::Task<SecretStore::Result> SecretServiceStore::write(const QString& service, const QString& account,
                                                           const QByteArray& secret)
{
    co_await takeTurn();
    const Result result = co_await writeNow(service, account, secret);
    endTurn();
    co_return result;
}

QCoro::Task<SecretStore::Result> SecretServiceStore::remove(const QString& service, const QString& account)
{
    co_await takeTurn();
    const Result result = co_await removeNow(service, account);
    endTurn();
    co_return result;
}

// Tasks start eagerly, so the turn is taken in call order.
QCoro::Task<> SecretServiceStore::takeTurn()
{
    const quint64 mine = m_nextTurn++;
    // turnEnded wakes all the waiters, so each checks its number again. When m_turn goes from 3 to
    // 4, the holders of 4 and 5 both wake; 4 goes on and 5 waits for the next signal.
    while (m_turn != mine)
        co_await qCoro(this, &SecretServiceStore::turnEnded);
}

void SecretServiceStore::endTurn()
{
    // queued: the next operation starts from the event loop, not inside this one's return
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Counted up before the signal, since the woken waiters compare against m_turn. With
            // nobody waiting, the count alone lets the next caller straight through: its number
            // then equals m_turn.
            ++m_turn;
            Q_EMIT turnEnded();
        },
        Qt::QueuedConnection);
}

// Not a coroutine itself: the argument list is built before anything waits.
template <typename... Arguments>
QCoro::Task<QDBusMessage> SecretServiceStore::call(const QString& path, const QString& interface, const char* method,
                                                   const Arguments&... arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, path, interface, QLatin1StringView(method));
    // The C++ type of each argument decides its D-Bus type: a QString goes out as a string, a
    // QDBusObjectPath as an object path, a QDBusVariant as a variant. Callers therefore have to
    // pass exactly the type the service's method expects.
    message.setArguments({QVariant::fromValue(arguments)...});
    return send(std::move(message));
}

// An error does not throw: it comes back as a reply of type ErrorMessage, which the callers check
// before they read any argument.
QCoro::Task<QDBusMessage> SecretServiceStore::send(QDBusMessage message)
{
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(message));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    co_return watcher.reply();
}

// Runs the prompt a reply names (its argument at index) and waits for the user's
// answer: the prompt's result, an invalid QVariant when no prompt was needed, or
// nothing when it failed or was dismissed.
QCoro::Task<std::optional<QVariant>> SecretServiceStore::promptIfAsked(QDBusMessage reply, int index, Result* failure)
{
    const QDBusObjectPath path = pathArgument(reply, index);
    if (path.path() == nothing)
        co_return QVariant();
    PromptWaiter waiter;
    // Connected before Prompt is called, because a signal sent while nobody listens is lost.
    if (!m_bus.connect(serviceName, path.path(), promptInterface, completedSignal, &waiter, completedSlot)) {
        *failure = failed(Status::Failed,
                          QStringLiteral("cannot follow the keyring's prompt: ") + m_bus.lastError().message());
        co_return std::nullopt;
    }
    // Without this, a service that exits while its prompt is open would leave the coroutine
    // waiting for a Completed that never comes.
    QDBusServiceWatcher gone(serviceName, m_bus, QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(&gone, &QDBusServiceWatcher::serviceUnregistered, &waiter, &PromptWaiter::done);

    const QDBusMessage shown = co_await call(path.path(), promptInterface, "Prompt", QString());
    if (shown.type() == QDBusMessage::ErrorMessage) {
        *failure = failedCall(shown, QStringLiteral("the keyring's prompt did not show"));
        co_return std::nullopt;
    }
    co_await qCoro(&waiter, &PromptWaiter::done);
    m_bus.disconnect(serviceName, path.path(), promptInterface, completedSignal, &waiter, completedSlot);
    // A refusal by the user is Unavailable, not Failed: the keyring works but stays closed for
    // now.
    if (waiter.dismissed) {
        *failure = failed(Status::Unavailable, QStringLiteral("the keyring was not unlocked"));
        co_return std::nullopt;
    }
    // Its type depends on the call that asked: a list of paths after Unlock, one path after
    // CreateCollection. The callers cast it themselves.
    co_return waiter.result;
}

// Unlocks the objects, asking the user through the service's prompt when it needs
// to; the ones now unlocked.
QCoro::Task<std::optional<QList<QDBusObjectPath>>> SecretServiceStore::unlock(QList<QDBusObjectPath> objects,
                                                                              Result* failure)
{
    const QDBusMessage unlocked = co_await call(servicePath, serviceInterface, "Unlock", objects);
    if (unlocked.type() == QDBusMessage::ErrorMessage) {
        *failure = failedCall(unlocked, QStringLiteral("could not unlock the keyring"));
        co_return std::nullopt;
    }
    // Objects that need no prompt are in the reply itself, the others in the prompt's result. Of
    // three locked items, one may come at once and two after the prompt; the list then holds all
    // three.
    QList<QDBusObjectPath> done = qdbus_cast<QList<QDBusObjectPath>>(argument(unlocked, 0));
    const auto answer = co_await promptIfAsked(unlocked, 1, failure);
    if (!answer)
        co_return std::nullopt;
    if (answer->isValid())
        done += qdbus_cast<QList<QDBusObjectPath>>(*answer);
    co_return done;
}

// The items under the service and account, unlocked; NotFound when there are none.
QCoro::Task<std::optional<QList<QDBusObjectPath>>> SecretServiceStore::find(const QString& service,
                                                                            const QString& account, Result* failure)
{
    const QDBusMessage found =
        co_await call(servicePath, serviceInterface, "SearchItems", lookupAttributes(service, account));
    if (found.type() == QDBusMessage::ErrorMessage) {
        *failure = failedCall(found, QStringLiteral("could not search the keyring"));
        co_return std::nullopt;
    }
    // SearchItems answers with two lists, the items already unlocked and the locked ones. If
    // unlocking fails or is dismissed, the whole search fails, even when the first list had items.
    QList<QDBusObjectPath> items = qdbus_cast<QList<QDBusObjectPath>>(argument(found, 0));
    const QList<QDBusObjectPath> locked = qdbus_cast<QList<QDBusObjectPath>>(argument(found, 1));
    if (!locked.isEmpty()) {
        const auto unlocked = co_await unlock(locked, failure);
        if (!unlocked)
            co_return std::nullopt;
        items += *unlocked;
    }
    // Also reached when items matched but unlocking returned none of them.
    if (items.isEmpty()) {
        *failure = failed(Status::NotFound, QStringLiteral("no stored item"));
        co_return std::nullopt;
    }
    co_return items;
}

// Sends our public key and gets back the service's key (argument 0) and the session's path
// (argument 1). On success the session can encrypt and decrypt.
QCoro::Task<bool> SecretServiceStore::openSession(Session& session, Result* failure)
{
    session.key = std::make_unique<SecretSessionKey>();
    // An empty public key is how the key's constructor reports a failure.
    if (session.key->publicKey().isEmpty()) {
        *failure = failed(Status::Failed, QStringLiteral("no session key could be made"));
        co_return false;
    }
    const QDBusMessage opened =
        co_await call(servicePath, serviceInterface, "OpenSession", QString::fromLatin1(SecretSessionKey::algorithm),
                      QDBusVariant(session.key->publicKey()));
    if (opened.type() == QDBusMessage::ErrorMessage) {
        *failure = failedCall(opened, QStringLiteral("could not open an encrypted session with the keyring"));
        co_return false;
    }
    // Stored before the key is checked, so that the destructor closes the session on the service's
    // side even when agree() refuses the key.
    session.path = pathArgument(opened, 1);
    if (!session.key->agree(unwrap(argument(opened, 0)).toByteArray())) {
        *failure = failed(Status::Failed, QStringLiteral("the keyring answered with an unusable session key"));
        co_return false;
    }
    co_return true;
}

// The collection new items go to, made (as "Login") if the user has none yet.
QCoro::Task<std::optional<QDBusObjectPath>> SecretServiceStore::defaultCollection(Result* failure)
{
    const QDBusMessage alias = co_await call(servicePath, serviceInterface, "ReadAlias", defaultAlias);
    if (alias.type() == QDBusMessage::ErrorMessage) {
        *failure = failedCall(alias, QStringLiteral("could not find the default keyring"));
        co_return std::nullopt;
    }
    QDBusObjectPath collection = pathArgument(alias, 0);
    if (collection.path() == nothing) {
        const QDBusMessage made =
            co_await call(servicePath, serviceInterface, "CreateCollection", collectionProperties(), defaultAlias);
        if (made.type() == QDBusMessage::ErrorMessage) {
            *failure = failedCall(made, QStringLiteral("could not make a keyring"));
            co_return std::nullopt;
        }
        // If the service has to ask the user first, this is only the "/" placeholder, and the real
        // path comes as the prompt's result below.
        collection = pathArgument(made, 0);
        const auto answer = co_await promptIfAsked(made, 1, failure);
        if (!answer)
            co_return std::nullopt;
        if (answer->isValid())
            collection = qdbus_cast<QDBusObjectPath>(*answer);
    }

    // The list constructor with a count and a value: one path. The collection must be unlocked
    // before an item can be created in it.
    const auto unlocked = co_await unlock(QList<QDBusObjectPath>(1, collection), failure);
    if (!unlocked)
        co_return std::nullopt;
    co_return collection;
}

// The strings are taken by value here and in the two coroutines below, so the coroutine's frame
// keeps them through every wait and find() can refer to them.
QCoro::Task<SecretStore::Result> SecretServiceStore::readNow(QString service, QString account)
{
    Result result;
    const auto items = co_await find(service, account, &result);
    if (!items)
        co_return result;

    // Opened only once an item is found, so looking up a missing one costs no key exchange.
    Session session{m_bus, {}, {}};
    if (!co_await openSession(session, &result))
        co_return result;
    // With several matches the first one counts; items that were already unlocked come before
    // those just unlocked. The session's path tells the service which key to encrypt with.
    const QDBusMessage got = co_await call(items->constFirst().path(), itemInterface, "GetSecret", session.path);
    if (got.type() == QDBusMessage::ErrorMessage)
        co_return failedCall(got, QStringLiteral("could not read the stored item"));
    const SecretValue secret = qdbus_cast<SecretValue>(argument(got, 0));
    auto plain = session.key->open(secret.parameters, secret.value);
    if (!plain)
        co_return failed(Status::Failed, QStringLiteral("the stored item could not be decrypted"));
    result.status = Status::Ok;
    result.data = std::move(*plain);
    co_return result;
}

QCoro::Task<SecretStore::Result> SecretServiceStore::writeNow(QString service, QString account, QByteArray secret)
{
    Result result;
    const auto collection = co_await defaultCollection(&result);
    if (!collection)
        co_return result;
    Session session{m_bus, {}, {}};
    if (!co_await openSession(session, &result))
        co_return result;
    const auto sealed = session.key->seal(secret);
    if (!sealed)
        co_return failed(Status::Failed, QStringLiteral("the secret could not be encrypted"));

    // a named value: a braced temporary inside a co_await is destroyed twice by GCC 12
    const SecretValue value{session.path, sealed->iv, sealed->data, QStringLiteral("text/plain")};
    // The final true asks the service to replace an item that has the same attributes, so storing
    // twice under one account leaves one item, not two.
    const QDBusMessage made = co_await call(collection->path(), collectionInterface, "CreateItem",
                                            itemProperties(service, account), value, true);
    if (made.type() == QDBusMessage::ErrorMessage)
        co_return failedCall(made, QStringLiteral("could not store the item"));
    // The item counts as stored only after the prompt, if the service asked for one, has been
    // completed.
    const auto answer = co_await promptIfAsked(made, 1, &result);
    if (!answer)
        co_return result;
    result.status = Status::Ok;
    co_return result;
}

QCoro::Task<SecretStore::Result> SecretServiceStore::removeNow(QString service, QString account)
{
    Result result;
    const auto items = co_await find(service, account, &result);
    if (!items)
        co_return result;
    // Every match goes, not just the first, or the next read would find one that was left. The
    // first failure ends the loop, and items deleted before it stay deleted.
    for (const QDBusObjectPath& item : *items) {
        const QDBusMessage deleted = co_await call(item.path(), itemInterface, "Delete");
        if (deleted.type() == QDBusMessage::ErrorMessage)
            co_return failedCall(deleted, QStringLiteral("could not delete the stored item"));
        // Delete names its prompt in argument 0; the other calls here have it in argument 1.
        const auto answer = co_await promptIfAsked(deleted, 0, &result);
        if (!answer)
            co_return result;
    }
    result.status = Status::Ok;
    co_return result;
}

#include "SecretServiceStore.moc"
