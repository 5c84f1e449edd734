/*
 * Reports where selected widgets are on screen, as name=value lines in a file that an outside
 * check can read to aim its clicks. The probe exists only if an environment variable names that
 * file. A timer then calls write(), which compares a fresh describe() with the last text saved and
 * replaces the file when they differ. Positions are global coordinates, and the _SHOWN values that
 * come from reaches() tell whether a click there would hit the intended widget.
 */
#include "KavroApp/Shell/WidgetGeometryProbe.h"

#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/NowPlayingBar/PlaybackFailureOverlay.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarRows.h"
#include "KavroApp/TrackList/AlbumGridInlineTrackListView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QSaveFile>
#include <QScrollArea>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSplitterHandle>
#include <QTimer>

namespace kavro {

namespace {

// Searches the visible windows in Qt's order and returns the first visible descendant of the type,
// or null. The windows themselves are not candidates, as findChildren() looks below them only. A
// widget covered by another still counts as visible, which is why callers also use reaches().
template <typename T>
T* firstShown()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (T* widget : top->findChildren<T*>())
            if (widget->isVisible())
                return widget;
    }
    return nullptr;
}

// For example, the name ROWS with the value 3 adds the line "ROWS=3".
void put(QByteArray& out, const QByteArray& name, qint64 value)
{
    out += name + '=' + QByteArray::number(value) + '\n';
}

void putPoint(QByteArray& out, const QByteArray& name, const QPoint& global)
{
    put(out, name + "_X", global.x());
    put(out, name + "_Y", global.y());
}

// Whether a click at the point reaches the widget (not another one over it, not off screen).
bool reaches(const QWidget* widget, const QPoint& global)
{
    return QApplication::widgetAt(global) == widget;
}

} // namespace

// Unset and empty variables both mean no probe. The parent owns the probe, so no pointer to it is
// kept.
void WidgetGeometryProbe::startFromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("KAVRO_GEOMETRY_PROBE_FILE");
    if (!path.isEmpty())
        new WidgetGeometryProbe(path, parent);
}

WidgetGeometryProbe::WidgetGeometryProbe(QString path, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_timer(new QTimer(this))
{
    connect(m_timer, &QTimer::timeout, this, &WidgetGeometryProbe::write);
    // Polls instead of listening to each widget, so moves, scrolling and covering are all caught
    // within about a tenth of a second. The first write comes after one interval, not at once.
    m_timer->start(100);
}

// Each block writes its names only while its widget is shown, so a reader must take an absent name
// as "not on screen". ROWS is the exception and is written in every case, with 0 when no list is
// shown.
QByteArray WidgetGeometryProbe::describe()
{
    QByteArray out;
    if (auto* root = firstShown<RootView>(); root && root->count() > 1) {
        put(out, "SIDEBAR_WIDTH", root->sizes().value(0));
        // Splitter handle 1 lies between the first and second panes, while handle 0 stays hidden
        // in Qt; hence the test for more than one pane above.
        QSplitterHandle* handle = root->handle(1);
        putPoint(out, "SIDEBAR_HANDLE", handle->mapToGlobal(handle->rect().center()));
    }
    // Goes through all visible windows instead of using firstShown(), because several rows of the
    // same type are wanted and are told apart by title.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (SidebarRow* row : top->isVisible() ? top->findChildren<SidebarRow*>() : QList<SidebarRow*>()) {
            if (!row->isVisible())
                continue;
            if (row->title() == QLatin1String("Albums"))
                putPoint(out, "SIDEBAR_ALBUMS", row->mapToGlobal(row->titleRect().center()));
            else if (row->title() == QLatin1String("Songs"))
                putPoint(out, "SIDEBAR_SONGS", row->mapToGlobal(row->titleRect().center()));
            else if (row->title() == QLatin1String("Genres"))
                putPoint(out, "SIDEBAR_GENRES", row->mapToGlobal(row->titleRect().center()));
        }
    }
    // With no albums there is no first tile to measure, so the whole block is left out.
    if (auto* grid = firstShown<AlbumGridView>(); grid && grid->rowGeometry().albumCount > 0) {
        const QPoint centre = grid->viewport()->mapToGlobal(grid->tileRect(0, 0).center().toPoint());
        putPoint(out, "TILE", centre);
        // Compared with the viewport, not the grid, because widgetAt() returns the innermost
        // widget and the viewport covers the scroll area's content.
        put(out, "TILE_SHOWN", reaches(grid->viewport(), centre) ? 1 : 0);
        // Background to either side of the first row: above its first tile, and past its last one.
        const AlbumGridRowGeometry& g = grid->rowGeometry();
        // A short first row has fewer tiles than columns: 3 albums in 5 columns give 3, and 12
        // albums give 5.
        const qsizetype inRow = std::min<qint64>(g.albumCount, g.metrics.columnCount);
        put(out, "ROW0_TILES", inRow);
        // A tile click opens the album in place only once the rows are wide enough; before, its page.
        put(out, "TILE_OPENS_IN_PLACE", AlbumGridExpansionPlacement::rowFitsInlineExpansion(g.metrics) ? 1 : 0);
        const double top = grid->tileRect(0, 0).top();
        // Aims at the middle of the left padding, 10 px above the tile but at least 2 px down, so
        // it stays inside the viewport. A tile top of 24 gives y = 14, and a top of 6 gives 2
        // rather than -4.
        putPoint(out, "GRID_BACKGROUND", grid->viewport()->mapToGlobal(
                                             QPointF(g.metrics.leadingPadding() / 2, std::max(2.0, top - 10)).toPoint()));
        // Holds the index at 0 if the row count comes out as 0.
        const QRectF last = grid->tileRect(0, std::max<qsizetype>(0, inRow - 1));
        putPoint(out, "ROW0_END", grid->viewport()->mapToGlobal(QPointF(last.right() + 6, top + last.width() / 2).toPoint()));
        put(out, "TILE_WIDTH", qRound(last.width()));
    }
    // The Artists grid's width and preferred tile: a check packs the first row from them on its own.
    if (auto* artists = firstShown<ArtistGridView>()) {
        put(out, "ARTISTS_SHOWN", 1);
        put(out, "ARTISTS_WIDTH", artists->viewport()->width());
        put(out, "ARTISTS_TILE", qRound64(artists->layoutTileSize()));
    }
    // The Genres list's albums column: its viewport's right edge and width, and its content's width.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* column = top->isVisible() ? top->findChild<QScrollArea*>(QStringLiteral("genreListAlbumsScroll")) : nullptr;
        if (!column || !column->isVisible() || !column->widget())
            continue;
        put(out, "GENRES_SHOWN", 1);
        // The point at x = width is one past the last pixel, so this edge is exclusive.
        // Subtracting GENRES_VIEWPORT_WIDTH from it gives the left edge.
        put(out, "GENRES_VIEWPORT_RIGHT", column->viewport()->mapToGlobal(QPoint(column->viewport()->width(), 0)).x());
        put(out, "GENRES_VIEWPORT_WIDTH", column->viewport()->width());
        put(out, "GENRES_CONTENT_WIDTH", column->widget()->width());
        // One column is enough; going on could write the same names twice.
        break;
    }
    // The tile-size slider's handle and the ends of its groove.
    if (auto* overlay = firstShown<BrowseKeepAliveTileSizeSliderOverlay>()) {
        QSlider* slider = overlay->slider();
        // Filled by hand because QSlider's initStyleOption() is protected. The style computes the
        // handle's place from the range and position, so a field left out would move the reported
        // point.
        QStyleOptionSlider option;
        option.initFrom(slider);
        option.orientation = slider->orientation();
        option.minimum = slider->minimum();
        option.maximum = slider->maximum();
        option.sliderPosition = slider->sliderPosition();
        option.sliderValue = slider->value();
        const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
        putPoint(out, "SLIDER_HANDLE", slider->mapToGlobal(handle.center()));
        put(out, "SLIDER_SHOWN", reaches(slider, slider->mapToGlobal(handle.center())) ? 1 : 0);
        // These two are the edges of the slider widget itself, in global coordinates.
        put(out, "SLIDER_LEFT", slider->mapToGlobal(QPoint(0, 0)).x());
        put(out, "SLIDER_RIGHT", slider->mapToGlobal(QPoint(slider->width(), 0)).x());
    }
    // The playback failure card and its "Show in File Manager" button.
    if (auto* card = firstShown<PlaybackFailureOverlay>()) {
        put(out, "FAILURE_SHOWN", 1);
        // The card can be up without this button, so it is tested apart from FAILURE_SHOWN.
        if (QAbstractButton* reveal = card->button(QStringLiteral("Show in File Manager")); reveal && reveal->isVisible()) {
            const QPoint centre = reveal->mapToGlobal(reveal->rect().center());
            putPoint(out, "FAILURE_REVEAL", centre);
            put(out, "FAILURE_REVEAL_SHOWN", reaches(reveal, centre) ? 1 : 0);
        }
    }
    auto* list = firstShown<AlbumGridInlineTrackListView>();
    // Written even without a list, so a reader can tell "no rows" from a missing report.
    put(out, "ROWS", list ? list->rowCount() : 0);
    for (int i = 0; list && i < list->rowCount(); ++i) {
        const QByteArray row = "ROW" + QByteArray::number(i);
        const TrackRowLayout layout = list->hoveredLayoutOf(i);
        put(out, row + "_NUMBER", list->rowAt(i).displayNumber);
        put(out, row + "_TRACK", list->rowAt(i).track.id);
        const QPoint title = list->mapToGlobal(layout.title.center().toPoint());
        putPoint(out, row + "_TITLE", title);
        // A row scrolled out of view or covered keeps its coordinates but gets 0 here.
        put(out, row + "_SHOWN", reaches(list, title) ? 1 : 0);
        // Each star's middle as the row's own hit test finds it, so the click lands where a press rates.
        const double y = layout.stars.center().y();
        for (int star = 1; star <= 5 && !layout.stars.isEmpty(); ++star) {
            double sum = 0;
            int hits = 0;
            // Samples the whole row in half-pixel steps and averages the positions that answer for
            // this star. If star 3 answers from 200 to 216, that is 33 samples adding up to 6864,
            // and the mean is 208. Scanning beyond the stars' rectangle keeps the middle right
            // even if the hit area is wider.
            for (double x = layout.row.left(); x <= layout.row.right(); x += 0.5) {
                const TrackListCellHit hit = layout.cellAt(QPointF(x, y), true);
                if (hit.kind == TrackListCellHit::Kind::star && hit.star == star) {
                    sum += x;
                    ++hits;
                }
            }
            // A star that no sample hit gets no name, which also avoids dividing by zero.
            if (hits > 0)
                putPoint(out, row + "_STAR" + QByteArray::number(star), list->mapToGlobal(QPointF(sum / hits, y).toPoint()));
        }
    }
    return out;
}

void WidgetGeometryProbe::write()
{
    const QByteArray now = describe();
    if (now == m_last)
        return;
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a reader sees the
    // old report or the new one, never half of one.
    QSaveFile file(m_path);
    // m_last changes only after a successful commit. If opening, writing or committing fails, the
    // next tick still finds a difference and tries again.
    if (file.open(QIODevice::WriteOnly) && file.write(now) == now.size() && file.commit())
        m_last = now;
}

} // namespace kavro
