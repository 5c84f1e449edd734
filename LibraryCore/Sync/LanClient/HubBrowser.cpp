/*
 * Parses typed endpoints and plays back a fixed hub list through the same signals as a real
 * browse.
 */
#include "LibraryCore/Sync/LanClient/HubBrowser.h"

namespace kavro {

std::optional<LANHubEndpoint> LANHubEndpoint::fromText(const QString& text)
{
    // The last colon splits, so "[fe80::1]:8080" gives host "fe80::1" and port 8080. No colon (-1)
    // or an empty host (0) is refused.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    bool ok = false;
    const uint port = text.sliced(colon + 1).toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    QString host = text.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.sliced(1, host.size() - 2);
    return LANHubEndpoint{host, quint16(port)};
}

FixedHubBrowser::FixedHubBrowser(QList<HubBrowseResult> results, QObject* parent) : HubBrowser(parent), m_results(std::move(results)) {}

void FixedHubBrowser::start()
{
    m_started = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            Q_EMIT ready();
            Q_EMIT resultsChanged(m_results);
        },
        Qt::QueuedConnection);
}

void FixedHubBrowser::setResults(const QList<HubBrowseResult>& results)
{
    m_results = results;
    // Before start() the list is only stored; the queued call then reports it.
    if (m_started)
        Q_EMIT resultsChanged(m_results);
}

} // namespace kavro
