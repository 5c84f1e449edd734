// The stored browse headliner's full rule for a set of album titles, alone (no series or release
// pass): what a bulk finish runs before its whole-library passes, so that how many titles a scan
// touched never decides which artist an album sits under. Inside the caller's write on db.
#pragma once

#include <QSet>
#include <QString>

namespace kavro {
class Connection;
}

namespace kavro::BrowseFacetRuleRefresh {

void refreshForAlbumTitles(Connection& db, const QSet<QString>& albumTitles);

} // namespace kavro::BrowseFacetRuleRefresh
