/*
 * Paints nine album cells, one per state, onto a single plain widget. The constructor turns a
 * table of flags into cell inputs, and all cells share one artwork loader and one environment.
 * Painting then places every cell in a five-column grid under its label. A cell's repaint request
 * updates the whole page, so changes after construction still reach the picture.
 */
#include "AlbumTilesPage.h"

#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCacheBrowseSource.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Browse/ArtworkKey.h"

#include <QPainter>

namespace kavro {

namespace {

class AlbumTilesPage final : public QWidget {
public:
    AlbumTilesPage(KavroApp& app) : m_app(app)
    {
        setWindowTitle(QStringLiteral("Kavro album tiles"));
        m_loader = new ArtworkBrowseLoader(ArtworkCacheBrowseSource::libraryOf(app.library()), nullptr, nullptr, this);
        m_environment = new BrowseArtworkEnvironment(this);
        QList<AlbumSummary> albums = app.library().albums();
        // Wraps round a small library: with 5 albums, index 7 gives album 2. An empty library
        // gives a blank summary, which also avoids a remainder by zero.
        auto take = [&](int i) { return albums.isEmpty() ? AlbumSummary{} : albums.at(i % albums.size()); };
        const struct {
            const char* label;
            int albumIndex;
            bool hovered, bulk, expanded, playing, paused, noArt, longTitle, compilation;
        } states[] = {
            {"Normal", 0, false, false, false, false, false, false, false, false},
            {"Hovered", 1, true, false, false, false, false, false, false, false},
            {"Bulk", 2, false, true, false, false, false, false, false, false},
            {"Expanded + bulk", 3, false, true, true, false, false, false, false, false},
            {"Playing", 4, false, false, false, true, false, false, false, false},
            {"Paused", 5, false, false, false, false, true, false, false, false},
            {"No art", 6, false, false, false, false, false, true, false, false},
            {"Long title", 7, false, false, false, false, false, false, true, false},
            {"Compilation", 8, false, false, false, false, false, false, false, true},
        };
        for (const auto& s : states) {
            AlbumSummary album = take(s.albumIndex);
            // The key is rebuilt from the invented title, so this tile no longer carries the real
            // album's key. The long title and the compilation change names only and keep theirs.
            if (s.noArt) {
                album.album = QStringLiteral("Unreleased Demos");
                album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
            }
            if (s.longTitle)
                album.album = QStringLiteral("An Extraordinarily Long Album Title That Never Seems To End (Deluxe Edition)");
            if (s.compilation) {
                album.artist = QStringLiteral("Various Artists");
                album.representativeCompiledBy = QStringLiteral("DJ Kavro");
            }
            AlbumGridCell::Inputs in;
            in.album = album;
            // Built after the edits above, so that the presentation takes the changed title and
            // artist.
            in.presentation = AlbumGridTilePresentation::build(album, false);
            in.tileSize = 180;
            in.isBulkSelected = s.bulk;
            in.isSelected = s.expanded;
            // Playing and paused both mark the album as the current one; only the transport flag
            // tells them apart: true and true for playing, true and false for paused.
            in.isNowPlayingAlbum = s.playing || s.paused;
            in.isTransportPlaying = s.playing;
            auto* cell = new AlbumGridCell(in, {}, m_loader, m_environment, nullptr, this);
            // Connected before appear(), so a repaint requested during that call is not lost. The
            // overload picks update() without arguments.
            connect(cell, &AlbumGridCell::repaintRequested, this, qOverload<>(&QWidget::update));
            cell->appear();
            if (s.hovered)
                cell->pointerMoved({90, 60});
            m_cells.append({QString::fromLatin1(s.label), cell});
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Read at each paint, so a theme change shows the next time the page is drawn.
        const ThemeTokens tokens = m_app.theme().tokens();
        QPainter painter(this);
        painter.fillRect(rect(), tokens.background);
        for (int i = 0; i < m_cells.size(); ++i) {
            // Columns lie 240 apart and rows 340: cell 6 is column 1, row 1, at (280, 370).
            const QPointF origin(40 + (i % 5) * 240, 30 + (i / 5) * 340);
            painter.setPen(tokens.muted);
            painter.setFont(QFont(font().family(), 11, QFont::DemiBold));
            painter.drawText(QRectF(origin, QSizeF(220, 20)), Qt::AlignLeft | Qt::AlignVCenter, m_cells[i].first);
            // The tile starts 36 below the origin, clear of the 20-high label. Its width has to
            // match the tileSize of 180 given to the cell.
            m_cells[i].second->paint(painter, QRectF(origin + QPointF(0, 36), QSizeF(180, AlbumGridCell::tileHeight(180))),
                                     tokens, 0.4);
        }
    }

private:
    // Used at every paint, so the app must outlive the page.
    KavroApp& m_app;
    ArtworkBrowseLoader* m_loader = nullptr;
    BrowseArtworkEnvironment* m_environment = nullptr;
    QList<std::pair<QString, AlbumGridCell*>> m_cells;
};

} // namespace

QWidget* makeAlbumTilesPage(KavroApp& app)
{
    // Has no parent, so the caller owns the page.
    return new AlbumTilesPage(app);
}

} // namespace kavro
