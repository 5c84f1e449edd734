// One running Kavro per session and flavour: a second launch in the same session asks the running
// one to reopen its window over a local socket and exits. The first launch listens. Main thread.
#pragma once

#include <QObject>

class QLocalServer;

namespace kavro {

class SingleInstanceActivation final : public QObject {
    Q_OBJECT
public:
    // The socket for an application id in this process's session: the user's runtime folder
    // (XDG_RUNTIME_DIR) and display (WAYLAND_DISPLAY, else DISPLAY).
    static QString serverName(const QString& applicationId);
    // The same from explicit values. With a runtime folder the socket is a file in it (private to its
    // owner); without one a per-user name in the system's temporary folder. The display is part of
    // the name, so two sessions of one user, or two runtime folders, never meet.
    static QString serverName(const QString& applicationId, const QString& runtimeDirectory, const QString& display);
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
