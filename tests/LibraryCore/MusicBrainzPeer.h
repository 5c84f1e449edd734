// The local MusicBrainz stand-in (tools/musicbrainz-peer.py) for the client's tests: started on a
// free loopback port with a script, its request log read back. Also a sleeper that steps a
// ManualClock in place of waiting, recording each wait.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/Sleeper.h"

namespace kavro::mbpeer {

// Runs the scripted server as a child process for as long as the object lives and gives tests its
// address and the requests it received. The constructor writes the script, starts the process and
// waits for the port file, so check isRunning() before using baseUrl().
class MusicBrainzPeer {
public:
    explicit MusicBrainzPeer(const QJsonObject& script = {})
    {
        QFile file(m_dir.filePath(QStringLiteral("script.json")));
        file.open(QIODevice::WriteOnly);
        file.write(QJsonDocument(script).toJson());
        file.close();
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(QStringLiteral("python3"),
                        {QStringLiteral(KAVRO_SOURCE_DIR "/tools/musicbrainz-peer.py"), QStringLiteral("--port-file"),
                         portFile(), QStringLiteral("--log"), logFile(), QStringLiteral("--script"), file.fileName()});
        // Also ends when the process stops early, for example when python3 cannot be started,
        // instead of using up the full 20 seconds. The port then stays 0.
        QTest::qWaitFor([&] { return QFile::exists(portFile()) || m_process.state() == QProcess::NotRunning; }, 20000);
        QFile port(portFile());
        if (port.open(QIODevice::ReadOnly))
            m_port = port.readAll().toInt();
    }
    ~MusicBrainzPeer()
    {
        m_process.kill();
        // Waits for the process to end before the members, and with them its temporary directory,
        // are destroyed.
        m_process.waitForFinished(5000);
    }
    bool isRunning() const { return m_port > 0; }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }
    // One object per request, in order.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> entries;
        QFile log(logFile());
        log.open(QIODevice::ReadOnly);
        // A newline at the end of the log leaves an empty last piece, which is no request.
        for (const QByteArray& line : log.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                entries.append(QJsonDocument::fromJson(line).object());
        return entries;
    }

private:
    QString portFile() const { return m_dir.filePath(QStringLiteral("port")); }
    QString logFile() const { return m_dir.filePath(QStringLiteral("log.jsonl")); }

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

class SteppedSleeper final : public Sleeper {
public:
    // Keeps a reference, so the clock must outlive the sleeper.
    explicit SteppedSleeper(ManualClock& clock) : m_clock(clock) {}
    bool sleepFor(double seconds) override
    {
        // After cancel() a wait is neither recorded nor added to the clock.
        if (m_cancelled)
            return false;
        waits.append(seconds);
        m_clock.advance(seconds);
        return true;
    }
    bool isCancelled() const override { return m_cancelled; }
    void cancel() { m_cancelled = true; }
    QList<double> waits;

private:
    ManualClock& m_clock;
    bool m_cancelled = false;
};

} // namespace kavro::mbpeer
