// One short line of text per smart playlist rule. The composer's lines use the words of the picker's
// choices ("Groovy tempo", "Played this week"); the read-only chips of a playlist page use plainer
// wording. Pure; any thread.
#pragma once

#include <QString>

#include "LibraryCore/Playlists/SmartPlaylistRules.h"

namespace kavro::SmartPlaylistRuleSummaryFormatter {

// The composer's line of a rule; every rule gets one, the generic line at worst.
QString summary(const SmartPlaylistRule& rule);
// Field, operator and (unless the operator is about emptiness or the value text is empty) the value:
// "Year is between 1990–1999", "Title is empty".
QString genericLine(const SmartPlaylistRule& rule);
// The line of the playlist page's read-only chip: the generic line, with favourites read as yes/no.
QString plainSummary(const SmartPlaylistRule& rule);
// The icon of a rule's row: its filter category's symbol, or a generic filter symbol.
QString symbol(const SmartPlaylistRule& rule);

} // namespace kavro::SmartPlaylistRuleSummaryFormatter
