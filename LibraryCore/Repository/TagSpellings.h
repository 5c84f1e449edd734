// The stored spellings behind a genre or composer tile, inside the caller's read.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro::TagSpellings {

// The stored values of the column ("genre" or "composer") whose artist key is the key of one of
// the names; the names themselves when no track spells any of them.
QStringList of(Connection& db, QStringView column, const QStringList& names);

// LibraryRepository::genreSQLFilter over every stored spelling of the tile's genres.
LibraryRepository::GenreSQLFilter genreFilter(Connection& db, const QString& browseName,
                                              const std::optional<QString>& tableAlias = std::nullopt);

} // namespace kavro::TagSpellings
