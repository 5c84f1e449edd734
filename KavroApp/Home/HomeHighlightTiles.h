// The tiles of the established Home rows, each a widget that paints its own caption: a track (artwork
// with a hover play button, title, artist and a rating or favourite badge), an album (cover with play
// and heart controls, title, artist line, play count) and a preferred artist (its round
// avatar, name). Page openings and artist menus go through HomeHighlightActions; an album
// tile opens the album menu itself.
// Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QSet>
#include <QWidget>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "KavroApp/TrackList/TruncatingLineText.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class AlbumArtworkThumb;
class AlbumArtworkWithPlayOverlay;
class ArtistBrowseAvatar;
class BrowseEnvironment;
class TrackArtworkWithPlayOverlay;

// What the Home tiles ask of the pages and menus around them; an empty action does nothing.
struct HomeHighlightActions {
    std::function<void(const ArtworkKey& album)> openAlbumDetail;
    std::function<void(const QString& artist, std::optional<qint64> browseArtistId)> openArtistDetail;
    std::function<void(const ArtistSummary& artist, const QPoint& globalPosition)> showArtistMenu;
};

// Caption geometry shared by the track and album tiles.
namespace HomeTileCaption {
inline constexpr double kArtworkToCaption = 6;
inline constexpr double kLineSpacing = 1;
inline constexpr double kBadgeHeight = 14;
} // namespace HomeTileCaption

class HomeTrackCarouselCell final : public QWidget {
    Q_OBJECT
public:
    enum class Badge { none, stars, heart };
    static constexpr double kCaptionHeight = 56;

    HomeTrackCarouselCell(BrowseEnvironment& environment, Track track, double tileSize, QList<Track> queue,
                          HomeHighlightActions actions, QWidget* parent = nullptr);

    // min(max(tile x 0.22, 32), 44).
    static double playButtonDiameter(double tileSize);
    // Stars for a rating (a rated favourite shows no heart), else a heart for a favourite, else none.
    static Badge badge(const Track& track, const QSet<qint64>& favouriteTrackIds);

    const Track& track() const noexcept { return m_track; }
    // Plays the row's list from this track (the track alone when the list lacks it).
    void play();
    // What a click on its title does (the keys' Return).
    Q_INVOKABLE void activate() { play(); }
    TrackArtworkWithPlayOverlay& artwork() const noexcept { return *m_artwork; }
    QRectF titleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    Track m_track;
    TruncatingLineText m_titleLine;
    TruncatingLineText m_artistLine;
    double m_tileSize;
    QList<Track> m_queue;
    HomeHighlightActions m_actions;
    TrackArtworkWithPlayOverlay* m_artwork; // child
};

class HomeAlbumTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCaptionHeight = 56;
    static constexpr double kPlayButtonDiameter = 40;

    HomeAlbumTile(BrowseEnvironment& environment, AlbumSummary album, double tileSize, bool abbreviateVariousArtists,
                  HomeHighlightActions actions, QWidget* parent = nullptr);

    // The artist line (Various Artists enriched, abbreviated when asked) and "12 plays" (none under 1).
    QString artistLine() const;
    std::optional<QString> playCountLine() const;
    QRectF titleRect() const;
    // What a click on its title does: opens the album (the keys' Return).
    Q_INVOKABLE void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    AlbumSummary m_album;
    TruncatingLineText m_titleLine;
    TruncatingLineText m_artistLine;
    double m_tileSize;
    bool m_abbreviate;
    HomeHighlightActions m_actions;
    AlbumArtworkWithPlayOverlay* m_artwork; // child
};

class HomeArtistTile final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCaptionHeight = 72;
    static constexpr double kAvatarToName = 8;

    HomeArtistTile(BrowseEnvironment& environment, ArtistSummary artist, double tileSize, HomeHighlightActions actions,
                   QWidget* parent = nullptr);
    ~HomeArtistTile() override;

    // max(tile - 28, 72).
    static double avatarSize(double tileSize);
    QRectF avatarRect() const;
    // What a click does: opens the artist (the keys' Return).
    Q_INVOKABLE void activate();

    ArtistBrowseAvatar& avatar() const noexcept { return *m_avatar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    BrowseEnvironment& m_environment;
    ArtistSummary m_artist;
    double m_tileSize;
    HomeHighlightActions m_actions;
    ArtistBrowseAvatar* m_avatar; // child
};

} // namespace kavro
