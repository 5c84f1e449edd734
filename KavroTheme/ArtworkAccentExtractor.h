// Finds a vivid accent colour in album artwork, for a colour scheme, and remembers found colours
// under "<cache key>|d" (dark) or "|l" (light). An image with no usable colour gives none, which is
// not remembered, so a later call may try again. The memo is lock-guarded: any thread; the
// asynchronous form extracts on the global thread pool at low priority.
#pragma once

#include "KavroTheme/ColorScheme.h"

#include <optional>
#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QHash>
#include <QMutex>
#include <QString>

class QImage;

namespace kavro {

class ArtworkAccentExtractor {
public:
    // The process-wide extractor the views use.
    static ArtworkAccentExtractor& shared();

    std::optional<QColor> cachedAccent(const QString& cacheKey, ColorScheme scheme) const;
    // Extracts on the calling thread; a hit in the memo is returned without decoding.
    std::optional<QColor> accentSync(const std::optional<QByteArray>& bytes, ColorScheme scheme,
                                     const QString& cacheKey);
    // The same, off the calling thread. No or empty bytes: none at once.
    QFuture<std::optional<QColor>> accent(const std::optional<QByteArray>& bytes, ColorScheme scheme,
                                          const QString& cacheKey);

    // The accent of a decoded image, without the memo: none for an image without vivid colour.
    static std::optional<QColor> extract(const QImage& image, ColorScheme scheme);

    // How many images were decoded and searched (memo misses); lets callers see the memo work.
    int extractionCount() const;

private:
    static QString memoKey(const QString& cacheKey, ColorScheme scheme);
    std::optional<QColor> extractAndRemember(const QByteArray& bytes, ColorScheme scheme, const QString& key);

    mutable QMutex m_mutex;
    QHash<QString, QColor> m_memo; // guarded by m_mutex; entries are never removed
    int m_extractions = 0;         // guarded by m_mutex
};

} // namespace kavro
