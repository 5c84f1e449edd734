// INTERIM stand-in for the album tile: paints the cover and two caption lines, and reports clicks on
// the artwork (single and double) and the title. The real tile replaces this file.
#pragma once

#include <functional>
#include <optional>
#include <QObject>
#include <QPointF>

#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "LibraryCore/Browse/AlbumSummary.h"

class QPainter;

namespace kavro {

class AlbumArtworkThumb;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
struct ThemeTokens;

class AlbumGridCell final : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        AlbumGridTilePresentation presentation;
        AlbumSummary album;
        double tileSize = 160;
        bool isSelected = false;
        bool isBulkSelected = false;
        bool isNowPlayingAlbum = false;
        bool isTransportPlaying = false;
        std::optional<QList<AlbumSummary>> bulkContextMenuAlbums;
    };
    struct Actions {
        std::function<void()> onArtworkTap;
        std::function<void()> onBulkSelectionBadgeTap;
        std::function<void()> onArtworkDoubleTap;
        std::function<void()> onArtworkDoubleTapUndoExpand;
        std::function<void()> onTitleTap;
        std::function<void()> onPlayAlbum;
        std::function<void()> onPrefetchAlbum;
    };
    enum class Hit { none, artwork, title };

    AlbumGridCell(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, QObject* parent = nullptr);
    ~AlbumGridCell() override;

    const Inputs& inputs() const noexcept { return m_inputs; }
    void setInputs(const Inputs& inputs);
    void setActions(Actions actions) { m_actions = std::move(actions); }
    void appear();
    void disappear();

    // Local coordinates: (0, 0) is the artwork's top-left corner.
    void paint(QPainter& painter, const QPointF& topLeft, const ThemeTokens& tokens) const;
    Hit hitTest(const QPointF& local) const;
    void hoverMoved(const QPointF& local);
    void hoverLeft();
    // clickCount 2 is the second click of a double click.
    void click(const QPointF& local, int clickCount);
    QString accessibleLabel() const { return m_inputs.presentation.accessibilityLabel; }

Q_SIGNALS:
    void changed();

private:
    AlbumArtworkThumb* m_thumb;
    Inputs m_inputs;
    Actions m_actions;
    bool m_hovered = false;
};

} // namespace kavro
