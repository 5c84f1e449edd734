/*
 * Passes bookmark work straight to FolderAccessToken: one call turns a folder path into token
 * bytes, the other turns such bytes back into a path and a stale flag, and errors thrown on the
 * way reach the caller uncaught.
 */
#include "LibraryCore/Indexing/LibraryFileAccess.h"

#include "LibraryCore/Support/FolderAccessToken.h"

namespace kavro {

bool SecurityScopedLibraryFileAccess::startAccessing(const QString&)
{
    return true;
}

void SecurityScopedLibraryFileAccess::stopAccessing(const QString&) {}

QByteArray SecurityScopedLibraryFileAccess::bookmarkData(const QString& url)
{
    return FolderAccessToken::create(url).encoded();
}

LibraryFileAccess::ResolvedBookmark SecurityScopedLibraryFileAccess::resolveBookmark(const QByteArray& data)
{
    const FolderAccessToken::Resolved resolved = FolderAccessToken::resolve(data);
    return ResolvedBookmark{resolved.path, resolved.isStale};
}

} // namespace kavro
