// The page of one composer, the drill the router opens for a composer route: over a wash blurred from
// the artwork of the composer's first track, a centred column (at most 1152 wide) with the back
// button, the hero (cover, name, "N songs · length", Play and the playlist menu) and the composer's
// tracks in one column under their summary and "Shuffle all". The page loads nothing: it shows the
// tracks the model's composer drill put into the navigation store, and only while that context's
// route is this composer (a failed read leaves an earlier composer's context behind). The accent of
// the page follows the first track's artwork. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QScrollArea>
#include <QString>

#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroTheme/ColorScheme.h"
#include "KavroApp/Chrome/DetailPageChrome.h"
#include "KavroApp/TrackList/DetailPagePlayback.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/Track.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class AlbumDetailAccentChrome;
class AlbumHeroWash;
class BrowseEnvironment;
class BrowseSurfaceFactories;
class DetailPageCanvas;
class LibraryModel;
class PlaybackEngine;
class Scheduler;
class ShuffleAllButton;
class TrackListView;

// The page's values that depend only on its tracks, its width and the section; pure.
namespace ComposerDetailFacts {
inline constexpr double kInitialViewportWidth = 900;
inline constexpr double kContentColumnMaxWidth = 1152;
inline constexpr int kHeroWashHeight = 340;
// min(max(0.32 of the width, 160), 400).
double coverSize(double viewportWidth);
// 640 and more lays the hero out side by side, less stacks it.
bool isWide(double viewportWidth);
double titlePointSize(double viewportWidth);
// "1 song" or "N songs", " · ", the total as an album length.
QString songsSummary(const QList<Track>& tracks);
// "1 track" or "N tracks", " - ", the total as an album length.
QString tracksSummaryLine(const QList<Track>& tracks);
// The first track's album standing for the composer (cover, wash, accent), as artworkKey files its
// artwork (the track's own artist and album without one); none without tracks.
std::optional<AlbumSummary> accentSourceAlbum(const QList<Track>& tracks,
                                              const std::function<ArtworkKey(const Track&)>& artworkKey = {});
// "Composers", "Home", "Search" for those sections, else "Back".
QString backButtonTitle(LibraryNavigation::Section section);
} // namespace ComposerDetailFacts

class ComposerDetailView final : public QScrollArea {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* model = nullptr;
        PlaybackEngine* engine = nullptr;
        Scheduler* scheduler = nullptr;           // the main one when null
        BrowseEnvironment* environment = nullptr; // theme and artwork
    };

    ComposerDetailView(QString tagName, Services services, QWidget* parent = nullptr);
    ~ComposerDetailView() override;

    // Puts the page into the factories for the composer drill.
    static void registerDrill(BrowseSurfaceFactories& factories);

    const QString& tagName() const noexcept { return m_tagName; }
    // The drill context's tracks while its route is this composer (exact text), else none.
    QList<Track> composerTracks() const;
    std::optional<AlbumSummary> accentSourceAlbum() const;
    // The theme with the artwork's accent once it is known; the window's theme without one.
    ThemeTokens composerChromeTheme() const;
    double viewportWidth() const noexcept { return m_viewportWidth; }

    // Plays, shuffles or adds to a playlist the composer's tracks.
    const DetailPagePlayback& playback() const noexcept { return m_playback; }

    // The parts a test or a check drives.
    QAbstractButton* backButton() const;
    QWidget* heroSection() const { return m_hero; }
    QWidget* cover() const { return m_cover; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* songsSummaryLabel() const { return m_songsSummary; }
    QAbstractButton* playButton() const;
    QToolButton* actionsButton() const { return m_actions; }
    QLabel* tracksSummaryLabel() const { return m_tracksSummary; }
    ShuffleAllButton* shuffleAllButton() const { return m_shuffle; }
    TrackListView* trackList() const { return m_trackList; }
    AlbumHeroWash* heroWash() const { return m_wash; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildPage();
    void buildHero();
    void buildTracks();
    void sync();
    void syncHeroLayout();
    void syncAccentSource();
    void applyTokens();

    QString m_tagName;
    Services m_services;
    LibraryModel& m_model;
    DetailPagePlayback m_playback;
    double m_viewportWidth = ComposerDetailFacts::kInitialViewportWidth;
    ThemeTokens m_baseTokens;
    ColorScheme m_scheme = ColorScheme::Light;
    std::optional<QString> m_accentAlbumKey; // the album the accent and wash follow now
    bool m_shown = false;

    AlbumDetailAccentChrome* m_accent = nullptr;
    DetailPageCanvas* m_canvas = nullptr;
    AlbumHeroWash* m_wash = nullptr;
    QWidget* m_column = nullptr;
    QToolButton* m_back = nullptr;
    QWidget* m_hero = nullptr;
    QBoxLayout* m_heroLayout = nullptr;
    QWidget* m_coverRow = nullptr;
    QWidget* m_cover = nullptr;
    QWidget* m_textColumn = nullptr;
    ClampedTextLabel* m_title = nullptr;
    QLabel* m_songsSummary = nullptr;
    QWidget* m_actionRow = nullptr;
    QAbstractButton* m_play = nullptr;
    QToolButton* m_actions = nullptr;
    QWidget* m_tracks = nullptr;
    QLabel* m_tracksSummary = nullptr;
    ShuffleAllButton* m_shuffle = nullptr;
    TrackListView* m_trackList = nullptr;
};

} // namespace kavro
