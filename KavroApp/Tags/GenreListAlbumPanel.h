// One album of the genre list's albums column: a rounded card with the cover, the album title (opens
// the album page), the artist line (opens the artist page), a year and genre line, and the album's
// tracks under a summary line with a shuffle button. It loads nothing: its block hands it the album,
// the tracks loaded so far and two flags, and it shows the tracks, placeholder rows while they load,
// a "No tracks loaded" notice when the load found none, or nothing before a load began. Its
// arrangement follows its width (GenreListAlbumPanelLayout); its height follows from its width, which
// the column reads through heightForWidth. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Tags/GenreListAlbumPanelLayout.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class ArtworkBrowseLoader;
class BrowsePanelAlbumArtwork;
class BrowseSkeletonTicker;
class GenreListAlbumTrackSkeleton;
class LibraryModel;
class PlaybackEngine;
class Scheduler;
class SettingsStore;
class ShuffleAllButton;
class TrackListView;

// What panels (and their blocks) are built with.
struct GenreListAlbumPanelServices {
    LibraryModel* model = nullptr;
    PlaybackEngine* engine = nullptr; // optional: without one nothing plays
    Scheduler* scheduler = nullptr;
    SettingsStore* settings = nullptr;
    ArtworkBrowseLoader* artworkLoader = nullptr;        // optional: without one the cover is the plain shell
    BrowseArtworkEnvironment* artworkEnvironment = nullptr; // the column's load mode and priority
    BrowseSkeletonTicker* ticker = nullptr;              // optional (else the shared one)
};

namespace GenreListAlbumPanelText {
// Year " – " genre, either alone, or none: the album's own first; with neither, the first year and
// the first non-empty genre among the loaded tracks.
std::optional<QString> yearGenreLine(const AlbumSummary& album, const QList<Track>& tracks);
// The loaded tracks' count and total length; with none, the album's count (at least 1) and 0 s.
QString tracksSummaryLine(const AlbumSummary& album, const QList<Track>& tracks);
// The artist line, Various Artists enriched, abbreviated when the user asked for it.
QString artistLine(const AlbumSummary& album, bool abbreviateVariousArtists);
} // namespace GenreListAlbumPanelText

class GenreListAlbumPanel final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        AlbumSummary album;
        QList<Track> tracks;
        bool tracksLoading = false;
        bool tracksResolved = false;
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    enum class TrackArea { none, skeleton, tracks, notLoaded };

    static constexpr double kPlayButtonDiameter = 44;
    static constexpr double kTitlePointSize = 32;
    static constexpr double kNotLoadedMinHeight = 120;
    static constexpr int kLazyTrackThreshold = 16;

    GenreListAlbumPanel(GenreListAlbumPanelServices services, QWidget* parent = nullptr);
    ~GenreListAlbumPanel() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const noexcept { return m_inputs; }
    void setTokens(const ThemeTokens& tokens);

    GenreListAlbumPanelLayout::Metrics metrics() const;
    TrackArea trackArea() const noexcept { return m_trackArea; }
    // The count the metrics are computed for: loaded tracks, else the album's count.
    int metricsTrackCount() const;
    std::optional<QString> yearGenreText() const;
    QString summaryText() const;

    // Parts, for the column and tests.
    QWidget& titleLink() const noexcept;
    QWidget& artistLink() const noexcept;
    ShuffleAllButton& shuffleButton() const noexcept { return *m_shuffle; }
    BrowsePanelAlbumArtwork* artwork() const noexcept { return m_artwork; }
    // Null unless that area shows.
    TrackListView* trackList() const noexcept { return m_trackList; }
    GenreListAlbumTrackSkeleton* trackSkeleton() const noexcept { return m_trackSkeleton; }
    QWidget* notLoadedNotice() const noexcept { return m_notLoaded; }
    QRectF artworkRect() const noexcept { return m_artRect; }

    // Plays the album from the clicked track (its first copy among the loaded ones); a track not
    // loaded does nothing.
    void play(const Track& track);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class FacetLink;
    struct Placement;
    Placement place(double width) const;
    void arrange();
    void resumeChildUpdates();
    void refreshTrackArea();
    void refreshTexts();
    void refreshArtwork();

    GenreListAlbumPanelServices m_services;
    Inputs m_inputs;
    bool m_hasInputs = false;
    ThemeTokens m_tokens;
    TrackArea m_trackArea = TrackArea::none;
    FacetLink* m_title;
    FacetLink* m_artist;
    QWidget* m_yearGenre;
    QWidget* m_summary;
    ShuffleAllButton* m_shuffle;
    BrowsePanelAlbumArtwork* m_artwork = nullptr;
    TrackListView* m_trackList = nullptr;
    GenreListAlbumTrackSkeleton* m_trackSkeleton = nullptr;
    QWidget* m_notLoaded = nullptr;
    QRectF m_artRect;
};

} // namespace kavro
