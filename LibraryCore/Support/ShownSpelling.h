// The spelling a name grouped from many is shown by. Pure; any thread.
#pragma once

#include <QHash>
#include <QString>

namespace kavro::MetadataUnicodeNormalization {

// Of the spellings of one name and the tracks carrying each, the one it is shown by: the one most
// tracks carry, then the first bytewise, so the same whatever order the rows came in. Empty for none.
// Artists, albums, composers, genres and the tag editor's suggestions all choose by it.
QString shownSpelling(const QHash<QString, qint64>& tracksBySpelling);

} // namespace kavro::MetadataUnicodeNormalization
