// The canonical facets the tag writer puts into files beyond the eight narrow fields, each with the
// field ID3v2.4 (MP3, WAV, AIFF) and MP4 keep it in, and what a file of a given format cannot take.
// One table, read by both write routes (the passthrough export and the own ID3v2.4 writer), by the
// comparison of a file with the library, and by the editor's note before Save. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackCanonicalTagPatch.h"

namespace kavro::TagFacetFields {

enum class Kind { text, list, number, flag };

struct Field {
    QString facetKey; // the TrackCanonicalTagPatch member ("albumArtist")
    QString id3;      // "TPE2", "TXXX:ARTISTS", "TIPL:producer" (a role of the involved people), "COMM"
    QString mp4;      // "aART", "----:com.apple.iTunes:LABEL", "tmpo"
    Kind kind = Kind::text;
};

// Every facet a write can carry, in the order the writer adds them.
const QList<Field>& writable();
std::optional<Field> field(QStringView facetKey);

// The facet's value in the patch as text (a list joined by "; ", a flag "1" or "0", absent when unset).
std::optional<QString> text(const TrackCanonicalTagPatch& facets, const Field& field);
// A list facet's entries; a text facet as one entry.
QStringList entries(const TrackCanonicalTagPatch& facets, const Field& field);
// The facets the patch sets.
QList<Field> setIn(const TrackCanonicalTagPatch& facets);

// The same facet read from full tags (what the library holds, or what a file holds).
std::optional<QString> text(const CanonicalTrackTags& tags, const Field& field);
// Sets the facet of the patch to the tags' value.
void copy(const CanonicalTrackTags& tags, const Field& field, TrackCanonicalTagPatch& into);
// The same, and where the tags hold none a blank text (or "no" for a flag), which clears the file's field.
void copyOrBlank(const CanonicalTrackTags& tags, const Field& field, TrackCanonicalTagPatch& into);

// One field of a written tag: its ID3 frame ("TPE2", "TXXX:ARTISTS", "TIPL" with role, name pairs,
// "COMM") or MP4 atom, and its values (several for a list).
struct WrittenField {
    QString id;
    QStringList values;
    Kind kind = Kind::text;
};
// The fields the facets put into an ID3v2.4 tag, or into an MP4 file; a blank text or a "no" clears
// its field and adds none.
QList<WrittenField> id3Fields(const TrackCanonicalTagPatch& facets);
QList<WrittenField> mp4Fields(const TrackCanonicalTagPatch& facets);
// Whether the facets rewrite (or clear) the file's existing field: an ID3 frame by its identifier (a
// TXXX by its description too, the whole TIPL when any role is set), an MP4 atom by its name.
bool replacesId3Frame(const TrackCanonicalTagPatch& facets, QStringView frameId, QStringView description = {});
bool replacesMp4Atom(const TrackCanonicalTagPatch& facets, QStringView atom);

// Where a file of this extension keeps tags: "id3" (MP3, WAV, AIFF), "mp4", or none (indexed only).
std::optional<QString> tagFormat(QStringView fileExtension);

// Display names ("Compiled by") of the facets the file at this path has no field for: every one for
// a format that takes no tag writes.
QStringList unwritableFieldNames(const QString& filePath, const QStringList& facetKeys);
QString displayName(QStringView facetKey);

} // namespace kavro::TagFacetFields
