// The failures of the device library (what is assigned to a paired phone or tablet, and its storage
// cap), each with the one sentence the user sees. A plain exception value; thrown on whichever
// thread ran the store operation.
#pragma once

#include <optional>
#include <QString>

#include "LibraryCore/Support/Error.h"

namespace kavro {

class DeviceLibraryError : public Error {
public:
    enum class Kind {
        deviceNotPaired,
        assignmentNotFound,
        invalidAssignment,
        trackNotFound,
        playlistNotFound,
        storageCapExceeded,
    };

    explicit DeviceLibraryError(Kind kind);

    Kind kind() const noexcept { return m_kind; }

    static QString errorDescription(Kind kind);
    QString errorDescription() const { return errorDescription(m_kind); }
    std::optional<QString> userFacingDescription() const override { return errorDescription(); }

    friend bool operator==(const DeviceLibraryError& a, const DeviceLibraryError& b) noexcept { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

} // namespace kavro
