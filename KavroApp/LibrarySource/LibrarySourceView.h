// The Library section's surface: what the chosen library source holds (all libraries, the managed
// library or one linked folder). It only reads the model's source content: a skeleton while the first
// load runs, the source's guide when it has no tracks, else its albums, artists and songs sections,
// dimmed while a reload runs so the earlier content stays readable. Albums and artists are paged
// strips in the stored sort orders with Play, Shuffle and the sort menu in their headers; Songs is
// the loaded pages in the track table with Play and Shuffle. Sets the window title to the source's
// name while Library is the content section. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Model/Track.h"

#include "KavroApp/Browse/BrowseFirstPaintWarmup.h"
#include "KavroApp/LibrarySource/LibrarySourceEmptyStateView.h"
#include "KavroTheme/ThemeTokens.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;
class BrowseToolbarIconButton;
class BrowseToolbarSortMenuButton;
class ConfigurableTrackListView;
class LibrarySourceSkeletonView;
class PagedAlbumGridSection;
class PagedArtistGridSection;
class LibraryModel;
class LibrarySourceLoadingDim;
class LibrarySourceSectionWidth;
class Scheduler;

class LibrarySourceView final : public QWidget, public BrowseFirstPaintReadiness {
    Q_OBJECT
public:
    enum class Content { skeleton, guide, sections };
    static constexpr double maxGuideWidth = 880;
    static constexpr double loadingOpacity = 0.72;

    static constexpr int sourcePlaybackQueueLimit = 96;
    static constexpr int playbackBatch = 19; // not 20: a continuous shuffle's batch
    static constexpr double minimumAlbumTileSize = 128;
    static constexpr double maximumAlbumTileSize = 164;
    static constexpr double albumSpacing = 14;
    static constexpr double albumCaptionHeight = 66;
    static constexpr double artistCaptionHeight = 72;
    static constexpr int songsTableHeight = 560;

    LibrarySourceView(BrowseEnvironment& environment, Scheduler& scheduler, QWidget* parent = nullptr);
    // The surface the router builds for the Library section.
    static QWidget* make(BrowseEnvironment* environment);

    // First match wins: forced skeleton; loading with neither albums nor artists to show; no tracks,
    // nothing loading and no indexing run (the guide); else the sections.
    static Content chooseContent(bool forceSkeleton, bool loading, bool hasAlbumsOrArtists, int trackTotal,
                                 bool indexing) noexcept;

    void setTokens(const ThemeTokens& tokens);
    void setForceSkeleton(bool force);
    // A change of the detail column's reported width: applies at once.
    void setDetailWidth(double width);
    // The source's read and the albums' order have landed: a first frame now shows them.
    bool readyForFirstPaint() const override;

    Content content() const noexcept { return m_content; }
    // The source's name: "Kavro Library", the folder's label, else "All Libraries".
    QString title() const;
    // The guide for the chosen source, with its action.
    LibrarySourceEmptyStateView::Kind emptyStateKind() const;
    LibrarySourceSectionWidth& sectionWidth() const noexcept { return *m_width; }
    LibrarySourceEmptyStateView* guide() const noexcept { return m_guide; }
    QWidget& sections() const noexcept { return *m_sections; }
    double sectionsOpacity() const noexcept;
    // The strips, shown while their lists hold something (else a title over "No … in this source").
    PagedAlbumGridSection& albumsSection() const noexcept { return *m_albumsGrid; }
    PagedArtistGridSection& artistsSection() const noexcept { return *m_artistsGrid; }
    QWidget& albumsPlaceholder() const noexcept { return *m_albumsEmpty; }
    QWidget& artistsPlaceholder() const noexcept { return *m_artistsEmpty; }
    QLabel& songsCount() const noexcept { return *m_songsCount; }
    ConfigurableTrackListView& songsPanel() const noexcept { return *m_songsPanel; }
    // The play and shuffle buttons of a section's header.
    BrowseToolbarIconButton& playButton(int section) const { return *m_playButtons.at(section); }
    BrowseToolbarIconButton& shuffleButton(int section) const { return *m_shuffleButtons.at(section); }
    enum SectionIndex { albumsIndex = 0, artistsIndex = 1, songsIndex = 2 };

    // ---- Source playback (what the header buttons and the table's rows do) ----
    // The albums in the grid's order (one per album, the stored album sort) and the artists in the
    // artist sort; unknown stored texts sort as artistAlbum and nameAscending.
    QList<AlbumSummary> albumOrder() const;
    QList<ArtistSummary> artistOrder() const;
    void playSourceAlbums();
    void shuffleSourceAlbums();
    void playSourceArtists();
    void shuffleSourceArtists();
    void playSourceSongs();
    void shuffleSourceSongs();
    void play(const Track& track);
    QScrollArea& scrollArea() const noexcept { return *m_scroll; }
    // Shown above the content while the chosen linked folder is gone from its place: says so and
    // offers "Locate Folder…", which asks the user for its new place.
    QWidget& missingFolderNotice() const noexcept { return *m_missing; }
    QLabel& missingFolderText() const noexcept { return *m_missingText; }
    QPushButton& locateFolderButton() const noexcept { return *m_locate; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void sourceChanged();
    int fillHeight() const;
    QWidget* addPlaceholderSection(const QString& title, const QString& emptyText);
    QWidget* headerControls(int section, const QString& playLabel, const QString& shuffleLabel, std::function<void()> play,
                            std::function<void()> shuffle, QWidget* trailing);
    void refreshSections();
    // The first tracks of the artists (whole library), read off the main thread; a failing artist
    // ends the read, its message goes to lastError and what came before still plays.
    void readArtistTracks(std::function<void(const QList<Track>&)> done);
    void readSourceSongs(std::function<void(const QList<Track>&)> done);

    BrowseEnvironment& m_environment;
    LibraryModel& m_model;
    LibrarySourceSectionWidth* m_width;
    ThemeTokens m_tokens;
    bool m_forceSkeleton = false;
    Content m_content = Content::sections;
    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_missing;
    QLabel* m_missingText;
    QPushButton* m_locate;
    LibrarySourceSkeletonView* m_skeleton;
    LibrarySourceEmptyStateView* m_guide = nullptr;
    std::optional<LibrarySourceEmptyStateView::Kind::Case> m_guideCase;
    std::optional<qint64> m_guideFolderId;
    QWidget* m_sections;
    LibrarySourceLoadingDim* m_dim;
    PagedAlbumGridSection* m_albumsGrid = nullptr;
    PagedArtistGridSection* m_artistsGrid = nullptr;
    QWidget* m_albumsEmpty = nullptr;
    QWidget* m_artistsEmpty = nullptr;
    QLabel* m_songsCount = nullptr;
    QLabel* m_songsPlaceholder = nullptr;
    ConfigurableTrackListView* m_songsPanel = nullptr;
    QList<BrowseToolbarIconButton*> m_playButtons;
    QList<BrowseToolbarIconButton*> m_shuffleButtons;
    QList<BrowseToolbarSortMenuButton*> m_sortButtons;
    QList<QLabel*> m_placeholders; // albums, artists, songs
    QList<QLabel*> m_titles;
    QPointer<QObject> m_playRun; // the newest play's pending read; an older one applies nothing
};

} // namespace kavro
