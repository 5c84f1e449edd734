// Text formatters for track lengths, album and list totals and last-played dates, shared by every
// place that shows them so one number reads the same everywhere, and the album order of tracks. Stateless apart from the one
// shared date formatter; any thread.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "LibraryCore/Model/Track.h"

namespace kavro::TrackListHelpers {

// A track length as minutes and seconds ("62:05"); "--:--" for zero, negative or non-finite.
QString format(double seconds);
// A total in words ("2 h 2 min", "59 min", "< 1 min"); "0 min" for zero, negative or non-finite.
QString formatAlbumDuration(double seconds);
// A total as a clock, hours only from one hour on ("1:01:01", "59:59"); "0:00" when not positive.
QString formatClockTotalDuration(double seconds);
// "1 track - 3 min", "12 tracks - 1 h 2 min".
QString albumTracksSummary(qint64 trackCount, double totalSeconds);
// "1 play", else the count and " plays" ("0 plays", "12 plays").
QString playCountText(qint64 count);
// Album order, stably: disc (a missing one counting as `missingDisc`), then number (a missing one
// first), then title as the file manager sorts names (ignoring case, digit runs by value).
void sortInAlbumOrder(QList<Track>& tracks, int missingDisc);
// The date in the user's locale, short date and short time; the locale is read once per process.
QString formatLastPlayed(const QDateTime& date);

} // namespace kavro::TrackListHelpers
