// Where the user is in the library: the browse sections of the main window, the drill routes on top of
// a section, a drill with its loaded tracks and the album expanded in the album grid. Plain values,
// copied on assignment; the application model keeps the current ones as its observable state.
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <variant>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/CanonicalText.h"

namespace kavro::LibraryNavigation {

// The raw text is the section's one stable name: its id, the stored last sidebar section, the shell's
// title and its name in diagnostics.
enum class Section {
    library,
    search,
    home,
    songs,
    artists,
    albums,
    genres,
    composers,
    favourites,
    playlists,
    test,  // developer-only live-resize sandboxes
    test3,
    test4,
    deviceLibrary, // the shelf of a paired phone or tablet
};

// Every section in declaration order, developer sandboxes included.
const QList<Section>& allSections();

// The developer-only live-resize sandboxes test, test3 and test4.
bool isDevOnlyResizeSandbox(Section section) noexcept;

// A place to drill into on top of a section. Equal only when the same case with equal values; texts
// are equal by canonical equivalence (Text::canonicallyEqual), the playlist by its record's equality.
class DrillRoute {
public:
    struct Artist {
        QString name;
        friend bool operator==(const Artist& a, const Artist& b) { return Text::canonicallyEqual(a.name, b.name); }
    };
    struct BrowseArtist {
        qint64 browseArtistId = 0; // id of a browse_artists row
        friend bool operator==(const BrowseArtist&, const BrowseArtist&) = default;
    };
    struct Album {
        QString artist;
        QString album;
        QString release; // which release of a shared artist and title; "" for the only or the earliest one
        ArtworkKey key() const { return ArtworkKey{artist, album, release}; }
        friend bool operator==(const Album& a, const Album& b)
        {
            return Text::canonicallyEqual(a.artist, b.artist) && Text::canonicallyEqual(a.album, b.album) && a.release == b.release;
        }
    };
    struct Genre {
        QString name;
        friend bool operator==(const Genre& a, const Genre& b) { return Text::canonicallyEqual(a.name, b.name); }
    };
    struct Composer {
        QString name;
        friend bool operator==(const Composer& a, const Composer& b) { return Text::canonicallyEqual(a.name, b.name); }
    };
    struct PlaylistDetail {
        Playlist playlist; // compared as a whole record, not by id
        friend bool operator==(const PlaylistDetail&, const PlaylistDetail&) = default;
    };
    struct SmartPlaylistComposer {
        friend bool operator==(const SmartPlaylistComposer&, const SmartPlaylistComposer&) = default;
    };

    using Value = std::variant<Artist, BrowseArtist, Album, Genre, Composer, PlaylistDetail, SmartPlaylistComposer>;

    explicit DrillRoute(Value value) : m_value(std::move(value)) {}

    // A route holds its names composed (NFC), the form the library stores them in, so a page opened
    // from a decomposed spelling reads the same songs as one opened from the composed one.
    static DrillRoute artist(const QString& name) { return DrillRoute(Value(Artist{Text::canonicalForm(name)})); }
    static DrillRoute browseArtist(qint64 browseArtistId) { return DrillRoute(Value(BrowseArtist{browseArtistId})); }
    static DrillRoute album(const ArtworkKey& album)
    {
        return DrillRoute(Value(Album{Text::canonicalForm(album.artist), Text::canonicalForm(album.album), album.release}));
    }
    static DrillRoute genre(const QString& name) { return DrillRoute(Value(Genre{Text::canonicalForm(name)})); }
    static DrillRoute composer(const QString& name) { return DrillRoute(Value(Composer{Text::canonicalForm(name)})); }
    static DrillRoute playlist(Playlist playlist) { return DrillRoute(Value(PlaylistDetail{std::move(playlist)})); }
    static DrillRoute smartPlaylistComposer() { return DrillRoute(Value(SmartPlaylistComposer{})); }

    const Value& value() const noexcept { return m_value; }

    // The case's payload, or nullptr when the route is another case.
    template <typename Case>
    const Case* as() const noexcept
    {
        return std::get_if<Case>(&m_value);
    }

    friend bool operator==(const DrillRoute&, const DrillRoute&) = default;

private:
    Value m_value;
};

// A drill together with the tracks loaded for it, in display order.
struct DrillContext {
    DrillRoute route;
    QList<Track> tracks;

    friend bool operator==(const DrillContext&, const DrillContext&) = default;
};

// The album expanded in place in the album grid.
struct AlbumsExpansion {
    QString artist; // as the album grid shows it
    QString album;
    QString release; // which release of the artist's title; "" for the only or the earliest one

    ArtworkKey key() const { return ArtworkKey{artist, album, release}; }
    friend bool operator==(const AlbumsExpansion& a, const AlbumsExpansion& b)
    {
        return Text::canonicallyEqual(a.artist, b.artist) && Text::canonicallyEqual(a.album, b.album) && a.release == b.release;
    }
};

} // namespace kavro::LibraryNavigation

namespace kavro {

QString toText(LibraryNavigation::Section section);
// Exact, case-sensitive, whole-text match of the raw name; anything else gives no section.
template <> std::optional<LibraryNavigation::Section> fromText(QStringView text);

// Hashes the raw name, so sets keyed by section behave as if keyed by the name.
inline size_t qHash(LibraryNavigation::Section section, size_t seed = 0) noexcept
{
    return qHash(toText(section), seed);
}

} // namespace kavro
