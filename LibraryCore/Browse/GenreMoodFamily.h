// Small pure rules about genres: the mood family a free-text genre falls into (the track analysis
// picks its mood rule set by it), whether a genre tile shows an icon or its pattern art, whether a
// search typed in the genre list names the selected genre, and whether a genre's album load is a
// duplicate of the one running. Any thread.
#pragma once

#include <optional>
#include <utility>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

class GenreIconPack;
class GenreVocabulary;

enum class GenreMoodFamily {
    latin,
    hipHop,
    rockMetal,
    trance,
    techno,
    electronic,
    jazzSoul,
    classicalAmbient,
    pop,
    unknown,
};

QString toText(GenreMoodFamily family);
template <> std::optional<GenreMoodFamily> fromText(QStringView text);
const QList<GenreMoodFamily>& allGenreMoodFamilies();

namespace GenreMoodFamilies {

// Keyword search on the lower-cased, diacritic-folded genre ("_" read as a space); no genre,
// blanks and genres matching no keyword are unknown.
GenreMoodFamily resolve(const std::optional<QString>& genre);

} // namespace GenreMoodFamilies

// What a genre tile shows: a symbol of the icon pack, or the generated pattern.
struct GenreArtPresentation {
    std::optional<QString> symbol; // none: the pattern

    static GenreArtPresentation pattern() { return {}; }
    static GenreArtPresentation symbolNamed(QString name) { return {std::move(name)}; }
    bool isPattern() const noexcept { return !symbol.has_value(); }

    friend bool operator==(const GenreArtPresentation&, const GenreArtPresentation&) = default;
};

namespace GenreArtResolver {

GenreArtPresentation presentation(QStringView indexedGenre, bool usesIconPack, const GenreVocabulary& vocabulary,
                                  const GenreIconPack& pack);

} // namespace GenreArtResolver

namespace GenreListColumnSearchPolicy {

// True when the trimmed query is part of the selected genre's name, case and diacritics ignored:
// the albums column then shows all of that genre's albums instead of filtering them.
bool queryTargetsSelectedGenre(QStringView query, const std::optional<QString>& selectedGenre);

} // namespace GenreListColumnSearchPolicy

namespace GenreListAlbumsLoadScheduling {

// A load running for exactly this genre is left to finish while the column is still empty; once
// albums show, asking again loads again.
bool shouldSkipDuplicateLoad(bool isLoading, const std::optional<QString>& loadingGenre, QStringView requestedGenre,
                             bool hasAlbums);

} // namespace GenreListAlbumsLoadScheduling

} // namespace kavro
