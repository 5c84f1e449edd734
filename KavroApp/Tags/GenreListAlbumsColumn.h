// The albums column of the genre list layout: the selected genre's title row (name, album count,
// Play, Shuffle All and the genre menu) over one album block per album the surface hands in, in
// that order. It shows placeholder panels while the model loads the genre's albums, or says why it
// is empty: no genre selected (or the genre search found none), the genre has no albums, or the
// surface's search filtered them all out. Blocks are made only near the viewport, from heights the
// panels report for the column's width (estimates until a block was made), and a block that scrolls
// away is dropped; the model's caches keep what it loaded. Panel artwork loads previews only, at
// utility priority, while an indexing run is active. Main thread.
#pragma once

#include <memory>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Support/LayoutPassGate.h"
#include "KavroApp/Tags/BrowseTagsConfig.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"

class QScrollArea;

namespace kavro {

class ArtworkBrowseLoader;
struct AlbumGridPlaybackPort;
class BrowseContentBottomScrollFade;
class BrowseEmptyStateView;
class BrowseHeadlineTitleRow;
struct BrowseEmptyStateContent;
class GenreListAlbumBlock;
class GenreListAlbumsSkeleton;
class BrowseSkeletonTicker;

class GenreListAlbumsColumn final : public QWidget {
    Q_OBJECT
public:
    static constexpr int skeletonPanelCount = 2;
    static constexpr int skeletonTrackCount = 8;
    static constexpr double horizontalPadding = 24;
    static constexpr double blockSpacing = 8;
    static constexpr double titleBottomPadding = 10;

    enum class ContentCase { loading, noSelection, searchMiss, emptyGenre, albumSearchMiss, albums };

    GenreListAlbumsColumn(BrowseTagsServices services, BrowseTagsConfig config, QWidget* parent = nullptr);
    // With an explicit skeleton ticker (tests step its clock).
    GenreListAlbumsColumn(BrowseTagsServices services, BrowseTagsConfig config, BrowseSkeletonTicker* ticker,
                          QWidget* parent = nullptr);
    ~GenreListAlbumsColumn() override;

    void setAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery);
    const QList<AlbumSummary>& albums() const noexcept { return m_albums; }
    const QString& searchQuery() const noexcept { return m_searchQuery; }
    void setTokens(const ThemeTokens& tokens);
    void setForceBrowseSkeletons(bool force);

    ContentCase contentCase() const noexcept { return m_contentCase; }
    BrowseEmptyStateView& emptyState() const noexcept { return *m_empty; }
    GenreListAlbumsSkeleton& skeleton() const noexcept { return *m_skeleton; }
    QScrollArea& scrollArea() const noexcept { return *m_scroll; }
    // Null until a genre's albums first show.
    BrowseHeadlineTitleRow* titleRow() const noexcept { return m_titleRow; }
    // The blocks made now (near the viewport), in list order.
    QList<GenreListAlbumBlock*> blocks() const;
    GenreListAlbumBlock* blockFor(const QString& albumKey) const;
    // Where the album's block starts in the scroll content (estimated until it was made).
    double blockTop(int index) const;
    double blockHeight(int index) const;
    BrowseArtworkEnvironment& artworkEnvironment() noexcept { return m_artworkEnvironment; }

    static BrowseEmptyStateContent noSelectionContent();
    static BrowseEmptyStateContent searchMissContent();
    static BrowseEmptyStateContent emptyGenreContent();
    static BrowseEmptyStateContent albumSearchMissContent();
    // "1 album", else the count and " albums".
    static QString albumCountText(qsizetype count);
    // The blocks' width: the column's less its paddings, never negative.
    static double blockContentWidth(double columnWidth);
    // Room under the list: 112 with the compact bar while something is current, else 20.
    static double bottomPadding(const QString& playbackBarStyleRaw, bool hasCurrentTrack);
    // The artwork load mode of the panels: disabled when browse artwork is off, previews only while
    // indexing, else preview and full.
    static BrowseArtworkLoadMode effectiveBrowseArtworkLoadMode(bool artworkDisabled, bool indexing);

    // The title row's Play: the first album plays, then the tracks of the next ones (up to the
    // 32nd album) are queued, at most 250 tracks in all. A newer press supersedes a run still
    // resolving, so it neither plays nor appends. No albums plays the genre.
    void playFirstVisibleGenreAlbum(const QList<AlbumSummary>& albums, const QString& genreName);
    // Test seam: the resolution and queue the Play uses (the model's and the engine's by default).
    void setPlaybackPortForTesting(AlbumGridPlaybackPort port);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Up or Down on a control of the column: the focus to the one above or below. False when the
    // keys are not in the column.
    bool stepFocus(bool down);

private:
    class Content;
    void refresh();
    void refreshNow();
    void applyAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery);
    void rebuildList();
    void ensureTitleRow();
    void updateTitleRow();
    void applyArtworkPolicy();
    // Heights and tops of every album for the current width; blocks made or dropped by the viewport.
    void relayout();
    void relayoutNow();
    // Only inside a relayout pass.
    void syncBlocks();
    double estimatedHeight(const AlbumSummary& album) const;
    double listTop() const;
    double contentHeight() const;
    GenreListAlbumBlock* makeBlock(const AlbumSummary& album);

    BrowseTagsServices m_services;
    BrowseTagsConfig m_config;
    BrowseSkeletonTicker* m_ticker = nullptr;
    QList<AlbumSummary> m_albums;
    QString m_searchQuery;
    bool m_forceSkeletons = false;
    ThemeTokens m_tokens;
    ContentCase m_contentCase = ContentCase::noSelection;
    bool m_listAnnounced = false;
    std::unique_ptr<ArtworkBrowseLoader> m_ownLoader; // without an environment
    BrowseArtworkEnvironment m_artworkEnvironment;
    BrowseEmptyStateView* m_empty;
    GenreListAlbumsSkeleton* m_skeleton;
    QScrollArea* m_scroll;
    Content* m_content;
    BrowseContentBottomScrollFade* m_fade = nullptr;
    BrowseHeadlineTitleRow* m_titleRow = nullptr;
    QString m_titleGenre;
    // Per album key, the height its block reported at m_measuredWidth.
    QHash<QString, double> m_measuredHeights;
    double m_measuredWidth = -1;
    QList<double> m_tops; // per album, in content coordinates
    QHash<QString, GenreListAlbumBlock*> m_blocks;
    std::unique_ptr<AlbumGridPlaybackPort> m_playPort;
    LayoutPassGate m_passes{this};
};

} // namespace kavro
