// Readable one-line forms of path-inference results, so table rows compare and print as text.
#pragma once

#include <optional>
#include <string>
#include <QString>
#include <QStringList>

#include "LibraryCore/PathInference/PathInferenceReleaseFolders.h"
#include "LibraryCore/PathInference/PathInferenceStems.h"

namespace kavro::PathMetadataInference::testing {

inline const char* kNone = "<none>";

inline std::string show(const QString& text) { return "\"" + text.toStdString() + "\""; }
// Items carry no quotes of their own: A and B print as [A|B], an empty list as [].
inline std::string show(const QStringList& texts) { return "[" + texts.join(QStringLiteral("|")).toStdString() + "]"; }
inline std::string show(qint64 value) { return std::to_string(value); }
inline std::string show(const IndexedArtistTitle& p) { return show(p.artist) + " / " + show(p.title); }
inline std::string show(const StemArtistTitleHypothesis& p) { return show(p.artistSlot) + " / " + show(p.titleSlot); }
inline std::string show(const LeadingTrackIndexTitle& p) { return show(p.trackNumber) + " " + show(p.title); }
inline std::string show(const VinylSideIndexedTitle& p) { return show(p.sideIndex) + " / " + show(p.title); }
inline std::string show(const ArtistAlbumFolderSplit& p) { return show(p.left) + " / " + show(p.right); }
inline std::string show(const AlbumStemParenthetical& p) { return show(p.core) + " / " + show(p.inner); }
inline std::string show(const NestedArtistAlbumPathContext& p) { return show(p.artistFolder) + " / " + show(p.albumFolder); }

// Unwraps the optional and hands the value to an overload above. An overload in this namespace
// must be declared before this template: the call looks up names here at the definition, and a
// later one is found just through the namespaces of its argument type.
template <typename T>
std::string show(const std::optional<T>& value)
{
    return value ? show(*value) : std::string(kNone);
}

} // namespace kavro::PathMetadataInference::testing
