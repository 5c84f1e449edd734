// Failures of the storage locations (folders that cannot be found or made).
#pragma once

#include "LibraryCore/Support/Error.h"

namespace kavro {

class StorageError : public Error {
public:
    enum class Kind { NoDataFolder, CannotCreateFolder, CannotWriteFile };
    StorageError(Kind kind, QString description) : Error(std::move(description)), m_kind(kind) {}
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

} // namespace kavro
