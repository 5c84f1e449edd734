// The "Test3" resize test surface: an album grid over the 120 albums of the mock catalog with
// coloured square tiles, two-line captions, hover play and favourite controls and an inline panel
// under the row of the expanded album. Its layout rule is the plain test grid's (edge 16, spacing
// 12, tiles aimed at 140 points, no other metrics), with no database and no artwork, so the live
// resizing of an album grid can be watched without them. The root view shows it as the detail column
// in the stress run's test3direct and test3fixed bisect modes. Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

class QLabel;
class QScrollArea;

namespace kavro {

class BrowseEnvironment;
class LibraryModel;
class PlaybackEngine;

namespace GridResizeTest3Tile {
inline constexpr double kCornerRadius = 6;
// The hover controls' diameter and inset for a tile side.
double controlDiameter(double tileSize);
double controlInset(double tileSize);
// The placeholder in place of artwork: a hue from the key, stronger while expanded.
QColor placeholderColour(const QString& albumKey, bool isExpanded);
} // namespace GridResizeTest3Tile

// The inline panel: the title block above the album's tracks, in two columns from 1040 points.
class GridResizeTest3ExpandedPanel final : public QWidget {
    Q_OBJECT
public:
    static QString formatDuration(double seconds);
    static QString tracksSummary(const QList<Track>& tracks);
    static std::optional<QString> yearGenreLine(const AlbumSummary& album);
    // The tracks of each column, in album order: one column, or the first ⌈n/2⌉ and the rest.
    static QList<QList<Track>> trackColumns(const QList<Track>& tracks, double availableWidth);

    GridResizeTest3ExpandedPanel(AlbumSummary album, QList<Track> tracks, double availableWidth, const ThemeTokens& tokens,
                                 QWidget* parent = nullptr);
    const AlbumSummary& album() const noexcept { return m_album; }
    // The panel's height (the card and the space around it) at its width.
    int panelHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int metadataHeight(int width) const;
    int trackRowHeight(const Track& track) const;

    AlbumSummary m_album;
    QList<Track> m_tracks;
    double m_availableWidth;
    ThemeTokens m_tokens;
};

class GridResizeTest3View final : public QWidget {
    Q_OBJECT
public:
    static constexpr double spacing = 12;
    static constexpr double edge = 16;
    static constexpr double preferredTile = 140;
    static constexpr double captionBlock = 44;
    static constexpr double captionGap = 6;
    static constexpr double hoverHideSeconds = 0.04;

    // "120 albums · width 1000 · 6 cols · tile 151"
    static QString headerText(qsizetype albums, double layoutWidth, qint64 columns, double tile);

    // The environment gives the theme, the favourites and the engine; without one (previews) the
    // controls do nothing.
    explicit GridResizeTest3View(BrowseEnvironment* environment, QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    double layoutWidth() const noexcept { return m_layoutWidth; }
    qint64 columns() const noexcept { return m_columns; }
    double tile() const noexcept { return m_tile; }
    QString headerLabelText() const;
    const std::optional<QString>& expandedAlbumKey() const noexcept { return m_expandedAlbumKey; }
    // The row the panel sits under ("test3-expansion-<row>"), none while nothing is expanded.
    std::optional<qsizetype> expansionRow() const;
    GridResizeTest3ExpandedPanel* expansionPanel() const { return m_panel; }
    // The grid's content widget, in whose coordinates the rectangles below lie.
    QWidget* gridContent() const;
    QRectF artworkRect(qsizetype albumIndex) const;
    QRectF captionRect(qsizetype albumIndex) const;
    QRectF playControlRect(qsizetype albumIndex) const;
    QRectF favouriteControlRect(qsizetype albumIndex) const;
    // The album whose controls show, none when none does.
    std::optional<qsizetype> hoveredAlbum() const noexcept { return m_hovered; }

    // What a tile's actions do (the tiles call them; public for the harness).
    void toggleExpansion(qsizetype albumIndex);
    void play(qsizetype albumIndex);
    void toggleFavourite(qsizetype albumIndex);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Grid;
    void commitLayout(double width, bool force);
    void relayoutContent();
    void setHovered(std::optional<qsizetype> album);
    void scheduleHoverHide();
    double rowTop(qsizetype row) const;
    double rowHeight() const { return m_tile + captionGap + captionBlock; }

    BrowseEnvironment* m_environment;
    ThemeTokens m_tokens;
    double m_layoutWidth = 0;
    qint64 m_columns = 1;
    double m_tile = preferredTile;
    std::optional<QString> m_expandedAlbumKey;
    std::optional<qsizetype> m_hovered;
    quint64 m_hoverHideGeneration = 0;
    QLabel* m_header = nullptr;
    QScrollArea* m_scroll = nullptr;
    Grid* m_grid = nullptr;
    QWidget* m_blank = nullptr;
    GridResizeTest3ExpandedPanel* m_panel = nullptr;
};

} // namespace kavro
