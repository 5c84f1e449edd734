// The Various Artists series headliner: albums tagged with a Various Artists album artist are listed
// under "V.A · " plus their title with volume, part, disc and year markers removed, so the volumes of
// one compilation series share an artist entry. Stateless and pure; any thread.
#pragma once

#include <optional>
#include <QString>
#include <QStringView>

namespace kavro::VASeriesBrowseHeadliner {

inline constexpr QStringView prefix = u"V.A";
inline constexpr QStringView separator = u" \u00B7 "; // space, MIDDLE DOT, space

// "V.A · " + normalizeSeriesName(albumTitle). The compiled-by name does not change the result.
QString headliner(QStringView albumTitle, const std::optional<QString>& compiledBy = std::nullopt);

// True when the trimmed, lower-cased text is not empty and starts with "v.a · ".
bool isVASeriesBrowseHeadliner(QStringView text);

// The series name of an album title: year, then volume markers removed, trailing separators
// stripped; the trimmed title when that would leave nothing (a blank title comes back unchanged).
QString normalizeSeriesName(QStringView albumTitle);

// The plain series label in SQL ("'V.A · ' || TRIM(column)"), without normalisation. albumColumn is
// a column reference of the program ("album", "t.album"); anything else throws kavro::Error.
QString sqliteApproxHeadlinerExpr(QStringView albumColumn);

} // namespace kavro::VASeriesBrowseHeadliner
