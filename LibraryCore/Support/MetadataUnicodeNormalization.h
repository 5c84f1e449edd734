// The display form and the compare key of album names: one album written with a stray trailing
// space, a decomposed accent or another letter case must still be one album for the browse
// entities, the album summaries and the folder consensus. Pure functions; any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace kavro::MetadataUnicodeNormalization {

// Trimmed of white space and newlines at both ends (inner runs kept), then NFC. Keeps case and marks.
QString canonicalDisplay(QStringView text);

// For comparing and grouping only, never shown: canonicalDisplay, combining marks folded away
// (no case or width folding in that step), then the locale-independent lower case. "Café",
// "Cafe\u0301", "CAFE" and "cafe" all give "cafe"; full-width letters stay full-width.
QString browseAlbumCompareKey(QStringView text);

// For grouping artist names only, never shown: canonicalDisplay, then the locale-independent lower
// case (marks kept). "BEYONCÉ" and "beyoncé" give one key, "Beyonce" another.
QString browseArtistCompareKey(QStringView text);

} // namespace kavro::MetadataUnicodeNormalization
