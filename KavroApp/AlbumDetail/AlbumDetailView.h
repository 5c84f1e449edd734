// The album page, a drill over the browse section: a scroll area whose content is the hero wash
// behind a centred column (at most 1152 wide) of the hero (cover, title, artist line, summary,
// metadata and play row), the album's track list and the artist's other albums. The page reads the
// drill context's tracks and reveals its heavier parts in phases (AlbumDetailPhases) so the hero
// shows in the first frame; it plays through the engine, one copy per song as the format
// preferences choose. Main thread.
#pragma once

#include <optional>
#include <QPointer>
#include <QScrollArea>

#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/TrackList/TrackListView.h"

#include "KavroApp/Chrome/DetailPageChrome.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/AlbumTrackFormatPresentation.h"
#include "LibraryCore/Model/Track.h"

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace kavro {

class AlbumDetailAccentChrome;
class AlbumDetailCover;
class AlbumDetailPhases;
class AlbumDetailMetadataFields;
class AlbumHeroWash;
class BrowseEnvironment;
class BrowseSurfaceFactories;
class DetailPageCanvas;
class LibraryModel;
class PagedAlbumGridSection;
class PlaybackEngine;
class PlaybackFormatPreferencesStore;
class Scheduler;
class SettingsStore;
class ShuffleAllButton;
class TrackListView;

class AlbumDetailView final : public QScrollArea {
    Q_OBJECT
public:
    struct Services {
        LibraryModel* model = nullptr;
        PlaybackEngine* engine = nullptr;
        Scheduler* scheduler = nullptr;
        SettingsStore* settings = nullptr;
        PlaybackFormatPreferencesStore* formatPreferences = nullptr; // the model's when null
        BrowseEnvironment* environment = nullptr; // optional: theme, artwork (the cover stays a placeholder without)
    };

    AlbumDetailView(Services services, const ArtworkKey& album, QWidget* parent = nullptr);
    ~AlbumDetailView() override;

    // Puts the album page into the factories the router builds drill pages from.
    static void registerDrill(BrowseSurfaceFactories& factories);

    const QString& artist() const noexcept { return m_artist; }
    const QString& album() const noexcept { return m_album; }
    const QString& release() const noexcept { return m_release; }
    double viewportWidth() const noexcept { return m_viewportWidth; }
    BrowseEnvironment* environment() const noexcept { return m_services.environment; }

    // Derived from the inputs at each call.
    QList<Track> albumTracks() const;
    QString albumTracksIdentityKey() const;
    AlbumTrackFormatPresentation formatPresentation() const;
    AlbumSummary albumSummary() const;
    std::optional<QString> activeAlbumFormatLabel() const;
    QString songsSummary() const;
    QString tracksSummaryLine() const;
    std::optional<QString> compactAlbumMetadataDashLine() const;
    bool isCompactLayout() const;
    const std::optional<AlbumTrackFormatPresentation>& formatPresentationCache() const { return m_formatPresentationCache; }
    const AlbumDetailPhases& phases() const { return *m_phases; }
    const AlbumDetailAccentChrome& accentChrome() const { return *m_accent; }

    // Plays the album from the track's song (nothing when it is not in the queue); plays the whole
    // album from its first song; shuffles it.
    void play(const Track& track);
    void playAlbum();
    void shuffleAll();

    // The parts a test or a check drives.
    QWidget* heroSection() const;
    AlbumDetailCover* cover() const { return m_cover; }
    QLabel* titleLabel() const { return m_title; }
    ClampedTextLabel* artistButton() const;
    QLabel* songsSummaryLabel() const { return m_songsSummary; }
    QLabel* dashLineLabel() const { return m_dashLine; }
    QWidget* playRow() const { return m_playRow; }
    QAbstractButton* playButton() const;
    QToolButton* moreButton() const { return m_moreButton; }
    QAbstractButton* backButton() const;
    QWidget* trackListSection() const { return m_trackSection; }
    QAbstractButton* shuffleAllButton() const;
    QWidget* trackListSpinner() const { return m_spinner; }
    TrackListView* trackList() const { return m_trackList; }
    QWidget* moreBySection() const { return m_moreBySection; }
    PagedAlbumGridSection* moreBy() const { return m_moreBy; }
    AlbumDetailMetadataFields* metadataFields() const { return m_formatRow; }
    QWidget* contentColumn() const { return m_column; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The "…" menu over the page's tracks.
    DetailPageChrome::PlaylistMenuActions playlistMenuActions();
    void buildPage();
    void buildHero();
    void buildTrackSection();
    void buildMoreBySection();
    void appear();
    void disappear();
    // logContext names the live line ("viewAppear" or "tracksChanged").
    void refreshFormatPresentationCache(QStringView logContext);
    void onDrillContextChanged();
    // Brings every widget in line with the derived values and the phase flags.
    void sync();
    void syncHeroLayout();
    void syncTrackList();
    void syncMoreBy();
    void syncChrome();
    void applyTokens(const ThemeTokens& tokens);

    Services m_services;
    LibraryModel& m_model;
    QString m_artist;
    QString m_album;
    QString m_release;
    // The album this page shows, its release included.
    ArtworkKey albumIdentity() const { return ArtworkKey{m_artist, m_album, m_release}; }
    double m_viewportWidth = 900;
    std::optional<AlbumTrackFormatPresentation> m_formatPresentationCache;
    QString m_lastIdentityKey;
    bool m_shown = false;
    ThemeTokens m_baseTokens;
    AlbumDetailPhases* m_phases = nullptr;
    AlbumDetailAccentChrome* m_accent = nullptr;

    DetailPageCanvas* m_canvas = nullptr;
    AlbumHeroWash* m_wash = nullptr;
    QWidget* m_column = nullptr;
    QAbstractButton* m_back = nullptr;
    QWidget* m_hero = nullptr;
    QBoxLayout* m_heroLayout = nullptr;
    AlbumDetailCover* m_cover = nullptr;
    QWidget* m_textColumn = nullptr;
    QVBoxLayout* m_textLayout = nullptr;
    ClampedTextLabel* m_title = nullptr;
    ClampedTextLabel* m_artistLine = nullptr;
    QLabel* m_songsSummary = nullptr;
    QWidget* m_metadataFields = nullptr;
    AlbumDetailMetadataFields* m_formatRow = nullptr;
    QLabel* m_dashLine = nullptr;
    QWidget* m_playRow = nullptr;
    QAbstractButton* m_play = nullptr;
    QToolButton* m_moreButton = nullptr;
    QWidget* m_trackSection = nullptr;
    QLabel* m_tracksSummary = nullptr;
    ShuffleAllButton* m_shuffle = nullptr;
    QWidget* m_spinner = nullptr;
    QPointer<TrackListView> m_trackList;
    QWidget* m_moreBySection = nullptr;
    PagedAlbumGridSection* m_moreBy = nullptr; // the section itself
};

} // namespace kavro
