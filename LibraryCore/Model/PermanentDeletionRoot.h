// A folder inside which the permanent removal may delete files: a registered library folder or the
// managed music folder. A plain value; any thread.
#pragma once

#include <optional>
#include <QString>

namespace kavro {

struct PermanentDeletionRoot {
    QString pathPrefix; // absolute, symlink-resolved, clean, no trailing "/"
    // The folder whose access is held while deleting; absent when none is needed or it did not resolve.
    std::optional<QString> securityScopedURL;
    // The Kavro Library: the cover images beside its songs are the import's, not the user's.
    bool managed = false;
    friend bool operator==(const PermanentDeletionRoot&, const PermanentDeletionRoot&) = default;
};

} // namespace kavro
