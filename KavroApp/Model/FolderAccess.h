// The access a library folder needs around the tag writes into its files. Linux has no
// security-scoped access, so production grants it without doing anything; tests record the calls.
// Called from the tag-write worker; implementations must be thread-safe.
#pragma once

#include <QString>

namespace kavro {

class FolderAccess {
public:
    virtual ~FolderAccess() = default;
    // True when access was started (and must be stopped after the folder's writes).
    virtual bool startAccessing(const QString& folderRoot) = 0;
    virtual void stopAccessing(const QString& folderRoot) = 0;
};

class OpenFolderAccess final : public FolderAccess {
public:
    bool startAccessing(const QString&) override { return true; }
    void stopAccessing(const QString&) override {}
};

} // namespace kavro
