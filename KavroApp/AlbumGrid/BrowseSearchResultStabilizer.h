// Keeps a browse surface's search results steady while the surface match of a newly typed text is
// still on its way: the list shown before the wait stays on screen until the model's matched text
// names the current query. One per result list, held by its surface; a plain value, main thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

namespace kavro {

namespace BrowseSearchAwaiting {

// True when the trimmed query is not empty, the matched text is not empty, and they differ (exact).
// Before any surface match was fetched (matched text empty) a query never waits.
inline bool isAwaitingSurface(QStringView query, QStringView matchedText)
{
    const QStringView trimmed = query.trimmed();
    return !trimmed.isEmpty() && !matchedText.isEmpty() && trimmed != matchedText;
}

} // namespace BrowseSearchAwaiting

template <typename Element> struct BrowseSearchResultStabilizer {
    QList<Element> lastReady;             // the last list computed while nothing was awaited
    std::optional<QList<Element>> frozen; // the list shown while the current query waits

    static bool isAwaitingSurface(QStringView query, QStringView matchedText)
    {
        return BrowseSearchAwaiting::isAwaitingSurface(query, matchedText);
    }

    // One update with the live list (filtered with the current text, its pending flag equal to the
    // awaiting test); returns the list the surface shows.
    const QList<Element>& update(QStringView query, QStringView matchedText, const QList<Element>& live)
    {
        if (!isAwaitingSurface(query, matchedText)) {
            lastReady = live;
            frozen.reset();
            return lastReady;
        }
        if (!frozen)
            frozen = lastReady;
        return *frozen;
    }
};

} // namespace kavro
