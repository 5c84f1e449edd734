// The artist page, a drill over a section for an artist by name or by browse id: a scroll area whose
// content is the hero wash behind a centred column (at most 1152 wide) of the back button, the hero
// (avatar, headline, genres and counts lines, Play and the playlist menu), up to three album sections
// ("Albums", "Compilations", "Appears in") and the artist's songs with Shuffle all. Everything it
// shows is the drill state the model's artist drill loading has put into the navigation store and
// the model (read on the model's workers); the page only reads it and redraws as it changes. Main
// thread.
#pragma once

#include <optional>
#include <QPointer>
#include <QScrollArea>

#include "KavroApp/Artists/ArtistDetailFacts.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroTheme/ColorScheme.h"
#include "KavroApp/Chrome/DetailPageChrome.h"
#include "KavroApp/TrackList/DetailPagePlayback.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class ArtistBrowseAvatar;
class ArtistHeroWash;
class BrowseEnvironment;
class BrowseSurfaceFactories;
class DetailPageCanvas;
class LibraryModel;
class PagedAlbumGridSection;
class PlaybackEngine;
class Scheduler;
class ShuffleAllButton;
class TrackListView;

class ArtistDetailView final : public QScrollArea {
    Q_OBJECT
public:
    using AlbumSection = ArtistDetailFacts::AlbumSection;

    struct Services {
        LibraryModel* model = nullptr;
        PlaybackEngine* engine = nullptr;
        Scheduler* scheduler = nullptr;       // the main one when null
        BrowseEnvironment* environment = nullptr; // theme, artwork and the avatar's covers
    };

    explicit ArtistDetailView(Services services, QWidget* parent = nullptr);
    ~ArtistDetailView() override;

    // Puts the page into the factories for the artist and browse-artist drills.
    static void registerDrill(BrowseSurfaceFactories& factories);

    // Derived from the drill state at each call.
    QList<Track> drillTracks() const;
    QString artistHeadline() const;
    std::optional<qint64> browseArtistId() const;
    std::optional<QString> distinctGenresLine() const;
    QString countsLine() const;
    QString tracksSummaryLine() const;
    double viewportWidth() const noexcept { return m_viewportWidth; }
    bool isCompactLayout() const { return ArtistDetailFacts::isCompact(m_viewportWidth); }

    // Plays, shuffles or adds to a playlist the drill tracks.
    const DetailPagePlayback& playback() const noexcept { return m_playback; }

    // The parts a test or a check drives.
    QAbstractButton* backButton() const { return m_back; }
    QWidget* heroSection() const { return m_hero; }
    ArtistBrowseAvatar* avatar() const { return m_avatar; }
    QLabel* headlineLabel() const { return m_headline; }
    QLabel* genresLabel() const { return m_genres; }
    QLabel* countsLabel() const { return m_counts; }
    QAbstractButton* playButton() const { return m_play; }
    QToolButton* playlistButton() const { return m_playlistButton; }
    // The section's frame (its bottom padding included), hidden while its list is empty.
    QWidget* albumSectionFrame(AlbumSection section) const;
    PagedAlbumGridSection* albumSection(AlbumSection section) const;
    QWidget* songsSection() const { return m_songs; }
    QLabel* tracksSummaryLabel() const { return m_tracksSummary; }
    ShuffleAllButton* shuffleAllButton() const { return m_shuffle; }
    TrackListView* trackList() const { return m_trackList; }
    QWidget* contentColumn() const { return m_column; }
    ArtistHeroWash* heroWash() const { return m_wash; }
    BrowseEnvironment* environment() const noexcept { return m_services.environment; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildPage();
    void buildHero();
    void buildSections();
    void buildSongs();
    void openAlbum(const AlbumSummary& album);
    void sync();
    void syncAlbums();
    void syncHeroLayout();
    void syncSections();
    void syncSongs();
    void applyTheme(const ThemeTokens& tokens, ColorScheme scheme);

    Services m_services;
    LibraryModel& m_model;
    DetailPagePlayback m_playback;
    double m_viewportWidth = ArtistDetailFacts::kInitialViewportWidth;
    ThemeTokens m_tokens;
    ColorScheme m_scheme = ColorScheme::Light;

    DetailPageCanvas* m_canvas = nullptr;
    ArtistHeroWash* m_wash = nullptr;
    QWidget* m_column = nullptr;
    QAbstractButton* m_back = nullptr;
    QWidget* m_hero = nullptr;
    QBoxLayout* m_heroLayout = nullptr;
    QWidget* m_avatarRow = nullptr;
    ArtistBrowseAvatar* m_avatar = nullptr;
    QWidget* m_textColumn = nullptr;
    QVBoxLayout* m_textLayout = nullptr;
    ClampedTextLabel* m_headline = nullptr;
    QWidget* m_metadata = nullptr;
    QLabel* m_genres = nullptr;
    QLabel* m_counts = nullptr;
    QWidget* m_actionRow = nullptr;
    QAbstractButton* m_play = nullptr;
    QToolButton* m_playlistButton = nullptr;
    QWidget* m_sectionFrames[3] = {};
    PagedAlbumGridSection* m_sections[3] = {};
    QWidget* m_songs = nullptr;
    QLabel* m_tracksSummary = nullptr;
    ShuffleAllButton* m_shuffle = nullptr;
    TrackListView* m_trackList = nullptr;
};

} // namespace kavro
