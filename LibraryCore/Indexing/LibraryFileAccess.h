// Access to user folders through saved folder access tokens (FolderAccessToken). An interface so
// tests can swap in a fake; SecurityScopedLibraryFileAccess is the real one. Holds no state; any thread.
#pragma once

#include <QByteArray>
#include <QString>

namespace kavro {

class LibraryFileAccess {
public:
    struct ResolvedBookmark {
        QString url; // absolute path of the folder
        bool stale = false; // the token should be made anew
        friend bool operator==(const ResolvedBookmark&, const ResolvedBookmark&) = default;
    };

    virtual ~LibraryFileAccess() = default;
    // True when access is granted; a true result is balanced later by stopAccessing.
    virtual bool startAccessing(const QString& url) = 0;
    virtual void stopAccessing(const QString& url) = 0;
    // A token of the item. Throws FolderAccessTokenError.
    virtual QByteArray bookmarkData(const QString& url) = 0;
    // Throws FolderAccessTokenError.
    virtual ResolvedBookmark resolveBookmark(const QByteArray& data) = 0;
};

// Linux has no security scope: the process reaches whatever its own permissions allow, so starting
// access always succeeds and stopping it does nothing. Tokens are FolderAccessToken byte forms.
class SecurityScopedLibraryFileAccess final : public LibraryFileAccess {
public:
    SecurityScopedLibraryFileAccess() = default;
    bool startAccessing(const QString& url) override;
    void stopAccessing(const QString& url) override;
    QByteArray bookmarkData(const QString& url) override;
    ResolvedBookmark resolveBookmark(const QByteArray& data) override;
};

} // namespace kavro
