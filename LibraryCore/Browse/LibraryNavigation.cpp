/*
 * Defines the section list and the two-way conversion between a section and its name. The names
 * are written once, in toText(); fromText() has no table of its own but compares against toText()
 * for each entry of allSections(). A new section therefore needs both a case there and a place in
 * the list, or its name cannot be read back.
 */
#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

namespace LibraryNavigation {

const QList<Section>& allSections()
{
    // Built once on the first call and shared afterwards, so the returned reference stays valid
    // between calls.
    static const QList<Section> sections{
        Section::library,   Section::search,    Section::home,      Section::songs,
        Section::artists,   Section::albums,    Section::genres,    Section::composers,
        Section::favourites, Section::playlists, Section::test,     Section::test3,
        Section::test4,     Section::deviceLibrary,
    };
    return sections;
}

bool isDevOnlyResizeSandbox(Section section) noexcept
{
    return section == Section::test || section == Section::test3 || section == Section::test4;
}

} // namespace LibraryNavigation

QString toText(LibraryNavigation::Section section)
{
    using S = LibraryNavigation::Section;
    switch (section) {
    case S::library: return QStringLiteral("Library");
    case S::search: return QStringLiteral("Search");
    case S::home: return QStringLiteral("Home");
    case S::songs: return QStringLiteral("Songs");
    case S::artists: return QStringLiteral("Artists");
    case S::albums: return QStringLiteral("Albums");
    case S::genres: return QStringLiteral("Genres");
    case S::composers: return QStringLiteral("Composers");
    case S::favourites: return QStringLiteral("Favourites");
    case S::playlists: return QStringLiteral("Playlists");
    case S::test: return QStringLiteral("Test");
    case S::test3: return QStringLiteral("Test3");
    case S::test4: return QStringLiteral("Test4");
    case S::deviceLibrary: return QStringLiteral("Device Library");
    }
    // Reached only by a value outside the enumerators, which gets a null string.
    return {};
}

template <> std::optional<LibraryNavigation::Section> fromText(QStringView text)
{
    // "Test3" passes over "Test", since whole names are compared, and matches test3; "songs" or an
    // empty text matches nothing.
    for (const LibraryNavigation::Section section : LibraryNavigation::allSections())
        if (text == toText(section))
            return section;
    return std::nullopt;
}

} // namespace kavro
