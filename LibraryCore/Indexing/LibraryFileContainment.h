// Which files a path stored in the library may make the app read or delete. The library file is
// outside input (a copy from another machine, someone else's backup, an edited file): a row's path
// is read for a peer only as a regular file the scanner would list under a registered library
// folder, and deleted only as a file or link inside a library root, never as a folder or a root.
// Stateless; any thread (each call looks at the file system afresh).
#pragma once

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <QString>
#include <QStringList>

namespace kavro {

class Connection;

namespace LibraryFileContainment {

// The registered library folders the user chose on this computer, each with its links resolved:
// a row whose access token is not this computer's for its own folder (a bare path written into the
// file, a token from another machine: FolderAccessToken::isFreshFor) is no root until the user
// locates the folder. A folder that does not exist (or is not a folder) is left out.
QStringList libraryFolderRoots(Connection& db);
// The same for any list of folders.
QStringList resolvedRoots(const QStringList& folders);

// The file to read for a row's path: the path with every link resolved, when the row's own path is
// one the scanner lists under a root (an audio file's name, no hidden name below the root) and it
// leads to a regular file that also lies under a root; none otherwise.
std::optional<QString> servableFile(const QString& rowPath, const QStringList& roots);

// The file servableFile names, opened for reading. The descriptor itself is checked (a regular
// file, under a root, the inode the check looked at), so a file or folder swapped for a link
// between the check and the open is never read. The caller closes the descriptor.
struct ServedFile {
    QString path;
    int descriptor = -1;
    struct stat info {}; // the opened file's
};
struct ServedFileOpen {
    std::optional<ServedFile> file;
    int openError = 0; // errno when the checked file could not be opened; 0 when it was not servable
    QString checkedPath; // the file checked, when it was servable
};
// betweenCheckAndOpen runs where a swap would land (tests); answered after each step whose reads
// answered (a caller that bounds the wait sees a slow disk's progress).
ServedFileOpen openServableFile(const QString& rowPath, const QStringList& roots, const std::function<void()>& betweenCheckAndOpen = {},
                                const std::function<void()>& answered = {});

// Whether the path lies strictly below the root (both absolute and clean; "/a/b2" is not below "/a/b").
bool isBelow(const QString& path, const QString& root);

} // namespace LibraryFileContainment
} // namespace kavro
