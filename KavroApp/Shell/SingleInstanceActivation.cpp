#include "KavroApp/Shell/SingleInstanceActivation.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace kavro {

namespace {
constexpr char kReopen[] = "reopen\n";
}

QString SingleInstanceActivation::serverName(const QString& applicationId)
{
    return applicationId + QStringLiteral(".") + QString::number(::getuid());
}

bool SingleInstanceActivation::forwardToRunningInstance(const QString& serverName, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(timeoutMilliseconds))
        return false;
    socket.write(kReopen);
    if (!socket.waitForBytesWritten(timeoutMilliseconds))
        return false;
    socket.disconnectFromServer();
    return true;
}

SingleInstanceActivation::SingleInstanceActivation(QObject* parent) : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (auto* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto drain = [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == kReopen)
                        Q_EMIT reopenRequested();
                }
            };
            connect(socket, &QLocalSocket::readyRead, this, drain);
            drain(); // bytes that came before the connection above
        }
    });
}

bool SingleInstanceActivation::listen(const QString& serverName)
{
    if (m_server->listen(serverName))
        return true;
    // Nobody answered on it (the caller tried), so the socket file is a crashed instance's.
    QLocalServer::removeServer(serverName);
    return m_server->listen(serverName);
}

} // namespace kavro
