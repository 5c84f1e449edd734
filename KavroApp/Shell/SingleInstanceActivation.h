// One running Kavro per user and flavour: a second launch asks the running one to reopen its window
// over a local socket and exits. The first launch listens. Main thread.
#pragma once

#include <QObject>

class QLocalServer;

namespace kavro {

class SingleInstanceActivation final : public QObject {
    Q_OBJECT
public:
    // The socket name for an application id: per user, so two users never meet.
    static QString serverName(const QString& applicationId);
    // True when a running instance took the request; the caller then exits.
    static bool forwardToRunningInstance(const QString& serverName, int timeoutMilliseconds = 1000);

    explicit SingleInstanceActivation(QObject* parent = nullptr);
    // Listens under the name, replacing a socket file left by a crashed instance. False when it cannot.
    bool listen(const QString& serverName);

Q_SIGNALS:
    void reopenRequested();

private:
    QLocalServer* m_server;
};

} // namespace kavro
