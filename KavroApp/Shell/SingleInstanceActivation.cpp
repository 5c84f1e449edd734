/*
 * Builds a socket name from the session, sends a reopen line to whoever listens on it, and turns
 * such lines into a signal on the listening side. Both launches have to derive the same name. A
 * launch forwards first and listens only when that fails.
 */
#include "KavroApp/Shell/SingleInstanceActivation.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace kavro {

namespace {
constexpr char kReopen[] = "reopen\n";
}

QString SingleInstanceActivation::serverName(const QString& applicationId)
{
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    return serverName(applicationId, qEnvironmentVariable("XDG_RUNTIME_DIR"),
                      wayland.isEmpty() ? qEnvironmentVariable("DISPLAY") : wayland);
}

QString SingleInstanceActivation::serverName(const QString& applicationId, const QString& runtimeDirectory,
                                             const QString& display)
{
    // A display name may hold a path or a host ("/tmp/.X11-unix/X0", "host:10.0"): one file name.
    QString session = display;
    // For example "host:10.0" becomes "host_10.0", and "/tmp/.X11-unix/X0" becomes
    // "_tmp_.X11-unix_X0".
    for (QChar& c : session) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    }
    const QString name = applicationId + QStringLiteral(".") + (session.isEmpty() ? QStringLiteral("nodisplay") : session);
    if (!runtimeDirectory.isEmpty() && QDir::isAbsolutePath(runtimeDirectory))
        return QDir::cleanPath(runtimeDirectory) + u'/' + name + QStringLiteral(".socket");
    // A relative runtime folder counts as none. The user id then keeps two users' names apart.
    return name + QStringLiteral(".") + QString::number(::getuid());
}

bool SingleInstanceActivation::forwardToRunningInstance(const QString& serverName, int timeoutMilliseconds)
{
    QLocalSocket socket;
    socket.connectToServer(serverName);
    // The timeout applies to each wait, so with 1000 ms a call may block for about two seconds.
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
    // Has to be set before listen, which creates the socket with these access rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One newConnection may stand for several waiting sockets, so the queue is emptied.
        while (auto* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            const auto drain = [this, socket] {
                // A part of a line stays buffered until its newline arrives. readLine keeps that
                // newline, which is why kReopen ends in one.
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

// Call only after forwardToRunningInstance failed for this name: the retry removes the socket file
// without asking whether a server still answers.
bool SingleInstanceActivation::listen(const QString& serverName)
{
    if (m_server->listen(serverName))
        return true;
    // Nobody answered on it (the caller tried), so the socket file is a crashed instance's.
    QLocalServer::removeServer(serverName);
    return m_server->listen(serverName);
}

} // namespace kavro
