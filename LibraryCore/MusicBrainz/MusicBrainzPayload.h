// The JSON bodies of the three MusicBrainz web-service answers Kavro asks for (a recording search,
// a recording lookup, a release lookup) read into the value records. Each key's JSON type is
// checked: a wrong type anywhere, a body that is no JSON object, or a search recording without a
// text "id" or "title" fails the whole body with a MusicBrainzDecodingError naming the key. Missing
// data is never an error. Pure; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>

#include "LibraryCore/MusicBrainz/MusicBrainzValues.h"

namespace kavro {

namespace MusicBrainzRecordingSearchPayload {
QList<MusicBrainzRecordingHit> parse(const QByteArray& body);
// The first four characters as a year from 1800 to 2100; the text is not trimmed first.
std::optional<qint64> year(const std::optional<QString>& date);
} // namespace MusicBrainzRecordingSearchPayload

namespace MusicBrainzLookupPayload {
MusicBrainzRecordingDetail parseRecordingDetail(const QByteArray& body);
MusicBrainzReleaseDetail parseReleaseDetail(const QByteArray& body);
} // namespace MusicBrainzLookupPayload

} // namespace kavro
