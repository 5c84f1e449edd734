// Screenshot pages of the Genres and Composers sections: the genre tiles with two favourites
// unfolded above them (in the pattern theme, or in the icons theme with one genre's own picture),
// the genre list beside the selected genre's albums, and the composers' round
// tiles.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

enum class TagsShot { genres, genresIcons, genresList, genresListSkeleton, composers };

QWidget* showTags(KavroApp& app, TagsShot shot);

} // namespace kavro
