#include "LibraryCore/Sync/DeviceLibraryError.h"

namespace kavro {

DeviceLibraryError::DeviceLibraryError(Kind kind) : Error(errorDescription(kind)), m_kind(kind) {}

QString DeviceLibraryError::errorDescription(Kind kind)
{
    switch (kind) {
    case Kind::deviceNotPaired: return QStringLiteral("That device is not paired.");
    case Kind::assignmentNotFound: return QStringLiteral("That item is not in the device library.");
    case Kind::invalidAssignment: return QStringLiteral("That assignment is incomplete.");
    case Kind::trackNotFound: return QStringLiteral("That track is no longer in the library.");
    case Kind::playlistNotFound: return QStringLiteral("That playlist is no longer in the library.");
    case Kind::storageCapExceeded: return QStringLiteral("This device\u2019s storage limit would be exceeded.");
    }
    return {};
}

} // namespace kavro
