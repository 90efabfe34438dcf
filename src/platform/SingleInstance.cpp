#include "platform/SingleInstance.h"

#include "platform/InstanceLock.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

Q_LOGGING_CATEGORY(lcInstance, "pendro.instance", QtInfoMsg)

namespace {

constexpr qsizetype maxMessage = 64;      // "show" and its line end; more is refused
constexpr int readTimeoutMs = 2000;       // a client that says nothing is dropped
constexpr int startingCopyWaitMs = 10000; // a copy holding the lock has this long to answer
const QByteArray answer = "ok\n";

} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), m_dataFolder(dataFolder), m_socketPath(socketPathFor(dataFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPathFor(const QString& dataFolder)
{
    // Qt makes a private stand-in when the session names no runtime folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return QString();
    const QString folder = runtime + QStringLiteral("/pendro");
    const QByteArray native = QFile::encodeName(folder);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st
    {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QString();
    if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return QString();
    const QByteArray id =
        QCryptographicHash::hash(QFile::encodeName(QDir(dataFolder).absolutePath()), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return folder + QStringLiteral("/instance-") + QString::fromLatin1(id);
}

// A copy that holds the instance lock but does not answer yet is starting (two
// launches at the same instant): it is waited for, so the second launch brings it
// forward instead of saying it runs. When no copy holds the lock, this process
// takes it then and there, so none started meanwhile can get in between.
bool SingleInstance::askRunningCopyToShow(int timeoutMs) const
{
    QDeadlineTimer starting(startingCopyWaitMs);
    for (;;) {
        if (askOnce(timeoutMs))
            return true;
        if (!InstanceLock::heldElsewhere(m_dataFolder) || starting.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

bool SingleInstance::askOnce(int timeoutMs) const
{
    if (m_socketPath.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(QByteArray(showMessage.data(), showMessage.size()) + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < answer.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(answer.size()) == answer;
}

bool SingleInstance::listen()
{
    if (m_socketPath.isEmpty()) {
        qCWarning(lcInstance) << "no private runtime folder; a second launch cannot bring this window forward";
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Held under the instance lock: a socket file here belongs to a copy that died.
    QLocalServer::removeServer(m_socketPath);
    if (!m_server->listen(m_socketPath)) {
        qCWarning(lcInstance).noquote() << "cannot listen for a second launch:" << m_server->errorString();
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(readTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessage) {
                    qCWarning(lcInstance) << "refused an over-long message from another process";
                    socket->abort();
                }
                return;
            }
            const QByteArray line = socket->readLine(maxMessage + 1).chopped(1);
            if (line != QByteArrayView(showMessage)) {
                qCWarning(lcInstance) << "refused a message other than" << showMessage.data();
                socket->abort();
                return;
            }
            socket->write(answer);
            socket->flush();
            socket->disconnectFromServer();
            Q_EMIT showRequested();
        });
    }
}
