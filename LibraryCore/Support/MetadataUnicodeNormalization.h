// The display form and the compare key of album names: one album written with a stray trailing
// space, a decomposed accent or another letter case must still be one album for the browse
// entities, the album summaries and the folder consensus. Pure functions; any thread.
#pragma once

#include <QString>
#include <QStringView>

namespace kavro::MetadataUnicodeNormalization {

// Trimmed of white space and newlines at both ends (inner runs kept), then NFC. Keeps case and marks.
QString canonicalDisplay(QStringView text);

// Trimmed as a name is kept: white space, newlines and the invisible format characters a paste
// brings (zero-width space and joiners, direction marks, a byte order mark, a word joiner) go from
// both ends; inside the name they stay. A tag of only those characters names no one.
QString nameTrimmed(QStringView text);

// For comparing and grouping only, never shown: nameTrimmed, canonicalDisplay, inner blanks as one
// space, invisible characters (and an emoji's presentation selector) dropped, full-width ASCII forms as ASCII, half-width katakana as the usual
// kana, combining marks folded away,
// then Unicode's full default case fold (locale-independent), composed. "Café", "Cafe\u0301",
// "CAFE" and "cafe" all give "cafe"; "ΣΙΣΥΦΟΣ" and "σισυφοσ" one key, as "Straße" and "STRASSE"
// (the fold spells ß as ss, as capitals do) and "µ" (micro) and "μ" (mu).
QString browseAlbumCompareKey(QStringView text);

// For grouping artist names only, never shown: as the album key, marks kept but those capitals do
// not write ("İlhan" and "ilhan", "ΟΔΟΣ" and "Οδός" give one key). "BEYONCÉ" and "beyoncé" give one
// key, "Beyonce" another.
QString browseArtistCompareKey(QStringView text);

// A character that draws nothing between letters (a soft hyphen, a zero-width space, a direction
// mark, a word joiner, a presentation selector, a byte order mark): both keys and the search fold
// drop it wherever it stands. Joiners are not among them: they change how a script is drawn.
bool invisibleInName(char16_t c);

// True when both keys of the text are its trimmed ASCII lower case (printable ASCII, single inner
// spaces), so SQLite's NOCASE compares it as the keys do.
bool compareKeyIsAsciiLowerCase(QStringView text);

} // namespace kavro::MetadataUnicodeNormalization
