/*
 * Maps each failure kind to a fixed sentence, which the constructor hands to the Error base while
 * keeping the kind for code, equality and hash.
 */
#include "LibraryCore/Repository/LibraryRepositoryError.h"

namespace kavro {

// The base is built before m_kind is set, so the text comes from the static overload and the
// parameter, not from the member.
LibraryRepositoryError::LibraryRepositoryError(Kind kind)
    : Error(errorDescription(kind)), m_kind(kind)
{
}

QString LibraryRepositoryError::errorDescription(Kind kind)
{
    switch (kind) {
    case Kind::trackNotFound:
        return QStringLiteral("That track is no longer in the library.");
    case Kind::playlistNotFound:
        return QStringLiteral("That playlist is no longer in the library.");
    case Kind::libraryFolderPersistFailed:
        return QStringLiteral("Couldn\u2019t save the library folder. Try again, or restart Kavro if the problem continues.");
    case Kind::importEncodingProfileEncodeFailed:
        return QStringLiteral("Couldn\u2019t record import encoding settings for this track.");
    case Kind::operationUnavailable:
        return QStringLiteral("This library operation isn\u2019t available in this version of Kavro.");
    case Kind::playlistRulesUnreadable:
        return QStringLiteral("This smart playlist\u2019s saved rules couldn\u2019t be read. Delete the playlist and make it again.");
    case Kind::playlistTakesNoTracks:
        return QStringLiteral("A live smart playlist\u2019s rules choose its tracks, so none can be added to it.");
    }
    // Reached only by a value outside the enumerators, such as 7 cast to Kind; the result is a
    // null QString.
    return {};
}

} // namespace kavro
