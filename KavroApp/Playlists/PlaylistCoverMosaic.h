// The square cover of a playlist: up to four of its albums, each album's full-size artwork shown only
// under its own slice (halves and quarters), or the note-list placeholder without albums; clipped to
// rounded corners over a soft lift shadow. The painter object keeps one artwork thumbnail per shown
// album and is owned by a card or the detail header; the widget wraps it for fixed-size hosts.
// Main thread.
#pragma once

#include <memory>
#include <vector>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"

class QPainter;

namespace kavro {

class AlbumArtworkThumb;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;

namespace AlbumCoverMosaicLayout {
// The slices of a (0, 0, w, h) rectangle for that many albums: 1 the whole; 2 left and right halves;
// 3 the left half and the right quarters; any other count (0, 4 or more) the four quarters.
QList<QRectF> slices(int count, const QRectF& rect);
} // namespace AlbumCoverMosaicLayout

class PlaylistCoverMosaic final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAlbums = 4;

    // Null loader or environment: slices paint their loading fill (tests of geometry, skeletons).
    PlaylistCoverMosaic(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment, QObject* parent = nullptr);
    ~PlaylistCoverMosaic() override;

    // The first four are kept; a slice keeps its thumbnail while its album stays.
    void setAlbums(const QList<AlbumSummary>& albums, double displaySize);
    const QList<AlbumSummary>& albums() const noexcept { return m_albums; }
    // The thumbnails of the shown albums, in slice order.
    QList<const AlbumArtworkThumb*> thumbs() const;

    void appear();
    void disappear();

    // The square cover centred in `bounds` (aspect 1, fitted).
    static QRectF coverRect(const QRectF& bounds);
    // Shadow, artwork slices (or the placeholder) and corner clip into the square of `bounds`.
    void paint(QPainter& painter, const QRectF& bounds, double cornerRadius, const ThemeTokens& tokens) const;

Q_SIGNALS:
    void changed();

private:
    ArtworkBrowseLoader* m_loader;
    BrowseArtworkEnvironment* m_environment;
    QList<AlbumSummary> m_albums;
    std::vector<std::unique_ptr<AlbumArtworkThumb>> m_thumbs;
    bool m_appeared = false;
};

// A fixed-size host (the playlist page's 148 × 148 header cover).
class PlaylistCoverMosaicWidget final : public QWidget {
    Q_OBJECT
public:
    PlaylistCoverMosaicWidget(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment, double cornerRadius,
                              QWidget* parent = nullptr);

    PlaylistCoverMosaic& mosaic() noexcept { return m_mosaic; }
    void setAlbums(const QList<AlbumSummary>& albums);
    void setTokens(const ThemeTokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PlaylistCoverMosaic m_mosaic;
    double m_cornerRadius;
    ThemeTokens m_tokens;
};

} // namespace kavro
