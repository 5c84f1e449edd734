// Whether a file's library folder can be reached now: a registered folder whose directory is not
// there (a drive unplugged, a share not mounted) still holds its songs' paths, but nothing in it can
// be read, written or deleted until it is back. Said to the user as that, never as "outside". Pure
// apart from one look at the disk per folder; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Model/LibraryFolderRoot.h"

namespace kavro::LibraryFolderReach {

// The registered folder holding the path (the longest prefix) when its directory is not there now;
// none when no folder holds the path or the folder is there.
std::optional<LibraryFolderRoot> unreachableFolderHolding(const QList<LibraryFolderRoot>& folders, const QString& path);

// "The library folder “Music” can’t be reached" — the start of every sentence that says so.
QString cannotBeReached(const LibraryFolderRoot& folder);

} // namespace kavro::LibraryFolderReach
