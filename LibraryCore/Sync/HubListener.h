// The hub's two doors to the network, as seams: a listener that accepts TCP connections on a port
// the system picks, and an advertiser that announces it by DNS-SD. The hub reacts only to their
// signals, so tests drive fakes. TcpHubListener is the real listener (QTcpServer); the real
// advertiser is AvahiHubAdvertiser. Main thread.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>

#include "LibraryCore/Support/Error.h"

class QTcpServer;
class QTcpSocket;

namespace kavro {

class HubListener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts accepting; ready() or failed() follow, never from inside the call. A listener that
    // cannot be set up at all throws Error here (the hub then fails to start).
    virtual void start() = 0;
    // Stops accepting; cancelled() follows.
    virtual void cancel() = 0;
    // The port accepted on, once started.
    virtual quint16 port() const = 0;

Q_SIGNALS:
    void ready();
    void failed(const QString& message);
    void cancelled();
    // An accepted connection, without a parent: the receiver owns it from here.
    void newConnection(QTcpSocket* socket);
};

class HubAdvertiser : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Announces the service type under the name on the port (no TXT record), replacing what was announced.
    virtual void publish(const QString& name, quint16 port) = 0;
    // Withdraws the announcement.
    virtual void withdraw() = 0;

Q_SIGNALS:
    // The announcement stands under this name (another than the asked one after a name collision).
    void established(const QString& name);
    // Discovery is off (no daemon, or it refused); the hub serves all the same.
    void failed(const QString& message);
};

// Listens on the address (any by default), on a port the system picks.
class TcpHubListener final : public HubListener {
    Q_OBJECT
public:
    explicit TcpHubListener(QHostAddress address = QHostAddress::Any, QObject* parent = nullptr);
    ~TcpHubListener() override;

    void start() override;
    void cancel() override;
    quint16 port() const override;

private:
    QHostAddress m_address;
    QTcpServer* m_server;
};

} // namespace kavro
