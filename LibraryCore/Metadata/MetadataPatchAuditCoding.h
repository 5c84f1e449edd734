// The JSON of the two snapshot columns of metadata_patch_audit: the tracks row as it was before a
// patch (prior_track_json) and the patch item as applied (applied_patch_json). Written by the patch
// application, read back by history, revert and diffs. Compact, keys in ascending order, slashes
// not escaped. Stateless; any thread.
#pragma once

#include <QString>
#include <QStringView>

#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::MetadataPatchAuditCoding {

// One key per field named as the field (not the column); absent optionals left out; canonicalTags and
// importEncodingProfileJson as JSON strings holding the columns' own text; lastPlayedAt as seconds
// since 2001-01-01 00:00:00 UTC. Throws kavro::Error for a duration that is not finite.
QString encodePriorTrack(const TrackRecord& record);
// MetadataPatchItem::toJson with sorted keys; cover-art bytes as Base64.
QString encodePatchItem(const MetadataPatchItem& item);

// What the encoders write. Unknown keys are ignored; a missing required field (path, title, artist,
// album, durationSeconds, playCount), a wrong type or text that is not a JSON object throws
// JsonDecodingError.
TrackRecord decodePriorTrack(QStringView json);
MetadataPatchItem decodePatchItem(QStringView json);

} // namespace kavro::MetadataPatchAuditCoding
