// The Playlists section: a title row ("Playlists" and the "New Playlist" menu, shown only while the
// section is current and no drill page covers it) over a scroll column at most 1920 wide, centred,
// holding the grid (the new smart playlist tile, then one card per playlist, built only for the
// cells in view) or, without playlists, the guide. The surface keeps no playlist data: it reads the
// model's playlists, counts and covers and calls its playlist operations, and redraws when the model
// reloads. Main thread.
#pragma once

#include <map>
#include <optional>
#include <QPointer>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Playlists/Playlist.h"

class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;

namespace kavro {

class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class BrowseEnvironment;
class BrowseSurfaceFactories;
class LibraryModel;
class PlaylistCardView;
class PlaylistGridDashedTile;
class PlaylistGridSkeletonView;

// The grid's geometry for a surface width: a column at most 1920 wide centred in it, 24 of side
// padding, then n = max(1, ⌊(C + 12) / 172⌋) columns 12 apart across the content width C.
struct PlaylistGridMetrics {
    static constexpr double kMaxColumnWidth = 1920;
    static constexpr double kSidePadding = 24;
    static constexpr double kTopPadding = 28;
    static constexpr double kBottomPadding = 16;
    static constexpr double kMinCellWidth = 160;
    static constexpr double kSpacing = 12;

    double contentX = 0;     // left edge of the content (the column's left edge plus the padding)
    double contentWidth = 0; // C
    int columns = 1;
    double cellWidth = 0;

    static PlaylistGridMetrics forWidth(double surfaceWidth);
    double cellX(int column) const { return contentX + column * (cellWidth + kSpacing); }
};

namespace PlaylistListText {
// "1 track" or "N tracks" (0 included), then " · live" or " · snapshot" for a smart playlist.
QString trackCountLabel(const Playlist& playlist, const QHash<qint64, qint64>& counts);
} // namespace PlaylistListText

class PlaylistListView final : public QWidget {
    Q_OBJECT
public:
    enum class ContentCase { skeleton, guide, grid };

    // Loader and environment may be null (artwork then shows its loading fill).
    PlaylistListView(LibraryModel& model, ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* artwork,
                     QWidget* parent = nullptr);
    ~PlaylistListView() override;

    static QWidget* make(BrowseEnvironment* environment);
    static void registerSurface(BrowseSurfaceFactories& factories);

    // The section is Playlists and no drill page covers it: the title row shows.
    bool ownsNavigationChrome() const;
    ContentCase contentCase() const noexcept { return m_contentCase; }
    PlaylistGridMetrics metrics() const;

    // ---- Parts ----
    QWidget& titleRow() const noexcept { return *m_titleRow; }
    QToolButton& newPlaylistMenuButton() const noexcept { return *m_menuButton; }
    PlaylistGridDashedTile& gridTile() const noexcept { return *m_gridTile; }
    PlaylistGridDashedTile& guideTile() const noexcept { return *m_guideTile; }
    QWidget& guide() const noexcept { return *m_guide; }
    QScrollArea& scrollArea() const noexcept { return *m_scroll; }
    PlaylistGridSkeletonView& skeleton() const noexcept { return *m_skeleton; }
    // The cards built now (those in view), in grid order.
    QList<PlaylistCardView*> builtCards() const;
    PlaylistCardView* card(qint64 playlistId) const;

    // ---- Actions ----
    // "New Playlist": the name prompt, then the model's create; the grid stays as it is.
    void newPlaylist();
    // The smart playlist tile and menu entry: the name prompt, then the composer (a seam for now).
    void newSmartPlaylist();
    // The rename dialog of a card: "Rename Playlist", the field, "Rename" and "Cancel".
    void renamePlaylist(const Playlist& playlist);
    std::optional<Playlist> playlistPendingRename() const { return m_pendingRename; }

    void setTokens(const ThemeTokens& tokens);
    void setForceBrowseSkeletons(bool force);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildTitleRow();
    void buildGuide();
    void refresh();
    void updateChrome();
    void layoutContent();
    void syncCards();
    void showContextMenu(PlaylistCardView* card, const QPoint& globalPos);

    LibraryModel& m_model;
    ArtworkBrowseLoader* m_loader;
    BrowseArtworkEnvironment* m_artwork;
    ThemeTokens m_tokens;
    bool m_forceSkeletons = false;
    ContentCase m_contentCase = ContentCase::guide;
    std::optional<Playlist> m_pendingRename;
    QString m_renameText;

    QWidget* m_titleRow = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_menuButton = nullptr;
    QStackedLayout* m_stack = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_canvas = nullptr;
    QWidget* m_guide = nullptr;
    PlaylistGridDashedTile* m_gridTile = nullptr;
    PlaylistGridDashedTile* m_guideTile = nullptr;
    PlaylistGridSkeletonView* m_skeleton = nullptr;
    std::map<qint64, PlaylistCardView*> m_cards; // children of the canvas, only the cells in view
    // Each row's top and height, tile row first.
    QList<std::pair<int, int>> m_rows;
};

} // namespace kavro
