#include "LibraryCore/Sync/HubListener.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kavro {

namespace {
constexpr int kListenBacklog = 1024;
}

TcpHubListener::TcpHubListener(QHostAddress address, QObject* parent)
    : HubListener(parent), m_address(std::move(address)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (m_server->hasPendingConnections()) {
            QTcpSocket* socket = m_server->nextPendingConnection();
            socket->setParent(nullptr);
            Q_EMIT newConnection(socket);
        }
    });
    connect(m_server, &QTcpServer::acceptError, this, [this] {
        const QString message = m_server->errorString();
        m_server->close();
        Q_EMIT failed(message);
    });
}

TcpHubListener::~TcpHubListener() = default;

void TcpHubListener::start()
{
    // Every connection is accepted, then judged (its address's share, a proved phone's place): a
    // flood that fills the kernel's queue before the hub takes them would keep a phone's connect
    // waiting on retransmits. The kernel caps it at net.core.somaxconn.
    m_server->setListenBacklogSize(kListenBacklog);
    if (!m_server->listen(m_address, 0))
        throw Error(m_server->errorString());
    QTimer::singleShot(0, this, [this] {
        if (m_server->isListening())
            Q_EMIT ready();
    });
}

void TcpHubListener::cancel()
{
    m_server->close();
    QTimer::singleShot(0, this, [this] { Q_EMIT cancelled(); });
}

quint16 TcpHubListener::port() const
{
    return m_server->serverPort();
}

} // namespace kavro
