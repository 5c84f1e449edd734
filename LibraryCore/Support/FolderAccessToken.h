// Saved access to a folder (or file) chosen by the user: what the rest of the system calls a
// "bookmark". On Linux there is no sandbox to unlock, so a token only remembers which item was
// chosen: its absolute path plus the device and inode it had. A plain value; any thread.
//
// Byte form (stored in library_folders.bookmark_data and in the settings store), compact UTF-8 JSON
// with the members in this order:
//   {"kind":"kavro.folderAccess","version":2,"path":"/home/u/Music","device":"2049","inode":"1835011","mac":"<64 hex>"}
// device and inode are the st_dev / st_ino of stat(2) as unsigned decimal text (JSON numbers would
// lose 64-bit precision). mac is the HMAC-SHA256, under this user's secret (a file of random bytes,
// owner-only, in the data folder), of the same object without it: a library file copied from
// elsewhere or edited can name any folder, but cannot carry a token this computer made. Version 1
// (no mac, written by earlier builds) is read but proves nothing. Readers accept the members in any
// order but require exactly this kind, an absolute path, decimal device and inode and, for version
// 2, a mac that matches; anything else is damaged data.
//
// Resolving: the path no longer exists -> error (folderMissing); it exists with another device or
// inode (the folder was replaced, or a link now points elsewhere) -> the path, reported stale, so the
// caller makes a fresh token; otherwise the path, not stale.
#pragma once

#include <optional>
#include <sys/types.h>
#include <QByteArray>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

// Failure to create or resolve a token. The descriptions follow the platform's wording ("correct
// format", "couldn’t be opened"), which LibraryErrorDescription::securityBookmarkUserMessage turns
// into the one damaged-access sentence.
class FolderAccessTokenError : public Error {
public:
    enum class Kind {
        malformed,     // the bytes are not a token of ours
        folderMissing, // the path does not exist (any more)
        unreadable,    // stat(2) failed for another reason (permissions...)
    };
    FolderAccessTokenError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

struct FolderAccessToken {
    QString path; // absolute, cleaned; symbolic links are kept as written
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const FolderAccessToken&, const FolderAccessToken&) = default;

    struct Resolved {
        QString path;
        bool isStale = false;
        bool isProven = true; // made on this computer (version 2); false for an earlier build's token
        friend bool operator==(const Resolved&, const Resolved&) = default;
    };

    // A token for an existing item (followed through symbolic links for the identity). A relative path
    // is taken from the current directory. Throws FolderAccessTokenError.
    static FolderAccessToken create(const QString& path);
    // The byte form described above, signed (the secret is made on first use). Throws
    // FolderAccessTokenError(unreadable) when the secret can be neither read nor made.
    QByteArray encoded() const;
    // Throws FolderAccessTokenError(malformed); *proven tells a version 2 token from an earlier one.
    static FolderAccessToken decode(const QByteArray& bytes, bool* proven = nullptr);
    // decode() then a check against the file system (see above). Throws FolderAccessTokenError.
    static Resolved resolve(const QByteArray& bytes);
    // Whether the bytes are a token made on this computer for this folder, still the same one
    // (proven, links resolved on both sides, not stale); false for anything else, never throws.
    static bool isFreshFor(const QByteArray& bytes, const QString& folder);
    // An earlier build's unsigned token for this folder, whose device and inode the folder still
    // has, signed now; nothing for any other bytes. For a file known to be our own only.
    static std::optional<QByteArray> upgraded(const QByteArray& bytes, const QString& folder);
    // Where the secret is kept (for the tests).
    static QString secretPath();
};

} // namespace kavro
