/*
 * Prefixes a root path to form an id, and finds no tracks.
 */
#include "LibraryCore/Indexing/LibrarySource.h"

namespace kavro {

// Members initialise in declaration order, so the id reads rootURL before the move.
LocalFileLibrarySource::LocalFileLibrarySource(QString rootURL)
    : m_sourceId(QStringLiteral("local:") + rootURL)
    , m_rootURL(std::move(rootURL))
{
}

std::optional<QString> LocalFileLibrarySource::resolvePath(qint64) const
{
    return std::nullopt;
}

} // namespace kavro
