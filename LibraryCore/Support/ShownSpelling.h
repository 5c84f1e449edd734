// The spelling a name grouped from many is shown by. Pure; any thread.
#pragma once

#include <QHash>
#include <QString>
#include <QStringView>

namespace kavro::MetadataUnicodeNormalization {

// How well a spelling shows a name among others of as many tracks, 0 best: one without a control
// character (a tab) before one with, then one in mixed case ("Björk") before one in capitals or
// in small letters alone ("BJÖRK").
int spellingRank(QStringView spelling);

// Of the spellings of one name and the tracks carrying each, the one it is shown by: the one most
// tracks carry, then the best ranked, then the first bytewise, so the same whatever order the rows
// came in. Empty for none. Artists, albums, composers, genres, the headliners and the tag editor's
// suggestions all choose by it.
QString shownSpelling(const QHash<QString, qint64>& tracksBySpelling);

} // namespace kavro::MetadataUnicodeNormalization
