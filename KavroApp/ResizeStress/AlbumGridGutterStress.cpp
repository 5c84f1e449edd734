/*
 * Drives the window through a fixed series of sizes and album states and judges the grid's gutters
 * from what the tiles last reported to the visual probe. run owns a Context with weak pointers and
 * the failure count, changes one thing, waits for the layout to settle, then awaits
 * measureAndCheck. There measure turns probe ranges into Gutters and check hands them to the pure
 * function problems. Tile positions come from the probe's maps alone, so the probe must be filling
 * them meanwhile.
 */
#include "KavroApp/ResizeStress/AlbumGridGutterStress.h"

#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/ResizeStress/AlbumGridRealDragStress.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

namespace kavro::AlbumGridGutterStress {

namespace {

namespace Probe = AlbumGridVisualProbe;

void emitLine(const QString& line)
{
    // One write for the whole line and a flush, so the verdicts printed so far survive if the
    // process ends abruptly.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString f1(double v) { return QString::number(v, 'f', 1); }
// An absent panel gutter prints as a dash, so a state without an open panel is not mistaken for a
// gutter of 0.0.
QString f1(std::optional<double> v) { return v ? f1(*v) : QStringLiteral("-"); }

// Shared by reference through one run. The QPointers turn null when their widget is destroyed
// during a wait, and failures becomes run's result.
struct Context {
    QPointer<QWidget> window;
    QPointer<QAbstractScrollArea> view;
    int failures = 0;
};

// The 900 ms add to the caller's own wait: after a resize the tiles have 1200 + 900 = 2100 ms to
// report. c and label are held by reference across the suspension, so callers must keep both alive
// until the task ends; awaiting it in the expression that builds the label does so. Yields nullopt
// when the window or view is gone or no tile is in view.
MainTask<std::optional<Gutters>> measure(Context& c, const QString& label)
{
    co_await sleepFor(900.0);
    if (!c.window || !c.view)
        co_return std::nullopt;
    QAbstractScrollArea* view = c.view;
    // Window coordinates, the space the probe's values are compared in. QRectF's right() is x +
    // width, unlike QRect's, which is one less, so the trailing gutter needs no correction.
    const QRectF r(view->mapTo(c.window, QPoint(0, 0)), view->size());
    const QRectF k(view->viewport()->mapTo(c.window, QPoint(0, 0)), view->viewport()->size());
    const double top = r.top();
    const double bottom = r.bottom();
    double minX = 0;
    double maxX = 0;
    int cells = 0;
    // A tile counts when the probe knows both its column range and its top. Tops up to 300 above
    // the view are let in, since such a tile may still reach into it: with a view from 80 to 700,
    // tops between -220 and 700 count.
    for (auto it = Probe::xRangeByKey().cbegin(); it != Probe::xRangeByKey().cend(); ++it) {
        const auto y = Probe::minYByKey().constFind(it.key());
        if (y == Probe::minYByKey().cend() || !(*y > top - 300 && *y < bottom))
            continue;
        minX = cells == 0 ? it->lower : std::min(minX, it->lower);
        maxX = cells == 0 ? it->upper : std::max(maxX, it->upper);
        ++cells;
    }
    // Without tiles there is no gutter to compute; the six smallest tops show whether the probe is
    // empty or its tiles lie elsewhere.
    if (cells == 0) {
        QList<double> tops = Probe::minYByKey().values();
        std::sort(tops.begin(), tops.end());
        QStringList quoted;
        for (qsizetype i = 0; i < std::min<qsizetype>(6, tops.size()); ++i)
            quoted.append(u'"' + f1(tops[i]) + u'"');
        emitLine(QStringLiteral("[Gutter] %1 no visible cells minY=%2 x=%3 viewport=%4…%5 minYs=[%6]")
                     .arg(label)
                     .arg(Probe::minYByKey().size())
                     .arg(Probe::xRangeByKey().size())
                     .arg(f1(top), f1(bottom), quoted.join(QStringLiteral(", "))));
        co_return std::nullopt;
    }
    Gutters g;
    QScrollBar* bar = view->verticalScrollBar();
    const QString scroller = !bar ? QStringLiteral("nil")
        : bar->isVisible()        ? QStringLiteral("shown w=") + QString::number(bar->width())
                                  : QStringLiteral("hidden");
    const bool overlay = view->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar);
    // The viewport's insets in the scroll area: what the margins leave of its width.
    const QPoint inset = view->viewport()->mapTo(view, QPoint(0, 0));
    // A view 1000 wide with a 985-wide viewport starting at 0 gives a right inset of 15. The
    // insets go into the note and take no part in the verdict.
    const QMargins margins(inset.x(), 0, view->width() - inset.x() - view->viewport()->width(), 0);
    g.note = QStringLiteral("style=") + (overlay ? QStringLiteral("overlay") : QStringLiteral("legacy")) + QStringLiteral(" scroller=")
        + scroller + QStringLiteral(" insets=%1,%2 docW=%3").arg(margins.left()).arg(margins.right()).arg(view->viewport()->width());
    // Measured from the scroll area's outer edges, not the viewport's, so space taken by a scroll
    // bar is part of the trailing gutter. In a view from 200 to 1200, tiles spanning 224 to 1176
    // give 24 on both sides.
    g.lead = minX - r.left();
    g.trail = r.right() - maxX;
    if (const std::optional<Probe::Range> panel = Probe::panelXRange()) {
        g.panelLead = panel->lower - r.left();
        g.panelTrail = r.right() - panel->upper;
    }
    g.clipWidth = k.width();
    g.scrollWidth = r.width();
    g.cellCount = cells;
    emitLine(QStringLiteral("[Gutter] ") + label + QStringLiteral(" lead=") + f1(g.lead) + QStringLiteral(" trail=") + f1(g.trail)
             + QStringLiteral(" panelLead=") + f1(g.panelLead) + QStringLiteral(" panelTrail=") + f1(g.panelTrail)
             + QStringLiteral(" clipW=") + f1(g.clipWidth) + QStringLiteral(" scrollW=") + f1(g.scrollWidth)
             + QStringLiteral(" cells=%1 ").arg(g.cellCount) + g.note);
    co_return g;
}

void check(Context& c, const QString& label, const std::optional<Gutters>& gutters)
{
    // A state that could not be measured counts as failed, so a vanished view cannot pass
    // unnoticed.
    if (!gutters) {
        ++c.failures;
        return;
    }
    const QStringList found = problems(*gutters);
    if (found.isEmpty()) {
        emitLine(QStringLiteral("[Gutter] OK ") + label);
        return;
    }
    ++c.failures;
    emitLine(QStringLiteral("[Gutter] FAIL ") + label + QStringLiteral(" — ") + found.join(QStringLiteral("; ")));
}

MainTask<void> measureAndCheck(Context& c, const QString& label) { check(c, label, co_await measure(c, label)); }

} // namespace

QPointer<PlaybackEngine>& playback()
{
    // Returned by reference so the shell can assign it; the QPointer clears itself when the engine
    // is destroyed, so callers test it before use.
    static QPointer<PlaybackEngine> engine;
    return engine;
}

// The trailing gutter is held to the constant, the panel to the grid's own gutters, so a shifted
// grid whose panel follows it yields one problem, not three. A trail of 25.4 passes (1.4 off),
// 25.6 fails. The lead has no fixed target, and absent panel values skip their checks.
QStringList problems(const Gutters& g)
{
    QStringList found;
    if (std::abs(g.trail - expectedRightGutter) > 1.5)
        found.append(QStringLiteral("trail ") + f1(g.trail) + QStringLiteral(" ≠ ") + f1(expectedRightGutter));
    if (g.panelLead && std::abs(*g.panelLead - g.lead) > 1.0)
        found.append(QStringLiteral("panel lead ") + f1(*g.panelLead) + QStringLiteral(" ≠ grid ") + f1(g.lead));
    if (g.panelTrail && std::abs(*g.panelTrail - g.trail) > 1.0)
        found.append(QStringLiteral("panel trail ") + f1(*g.panelTrail) + QStringLiteral(" ≠ grid ") + f1(g.trail));
    return found;
}

// An exit on a lost window, a missing album or a missing engine adds one to the count for the part
// it could not reach. Order matters: the drags start from the width the last resize left, and the
// playback states keep the width the last drag left.
MainTask<int> run(QWidget* window, LibraryModel& library, bool albumSurface)
{
    Context c;
    c.window = window;
    QAbstractScrollArea* view = albumSurface ? AlbumGridScrollAnchor::scrollView() : AlbumGridRealDragStress::tallestScrollView(window);
    if (!view || !view->isVisible()) {
        emitLine(QStringLiteral("[Gutter] FAIL — no grid scroll view"));
        co_return 1;
    }
    c.view = view;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : window->frameGeometry();
    // On a screen 1000 wide all three widths shrink to 960, as the frame starts 40 in; from 1327
    // up they are used as given.
    for (const int w : {1100, 1013, 1287}) {
        if (!c.window)
            co_return c.failures + 1;
        // Inside the screen: the window manager would move a frame past its edge.
        const QRect frame(visible.x() + 40, visible.y() + 40, std::min(visible.width() - 40, w), std::min(visible.height() - 40, 720));
        // setGeometry takes the client area, so the decorations are taken off the wanted frame:
        // with a 30-pixel title bar the client's top goes 30 below the frame's.
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        window->setGeometry(frame.adjusted(inner.left() - outer.left(), inner.top() - outer.top(), inner.right() - outer.right(),
                                           inner.bottom() - outer.bottom()));
        co_await sleepFor(1200.0);
        co_await measureAndCheck(c, QStringLiteral("grid w=%1").arg(w));
    }
    for (const int travel : {-137, 211}) {
        if (!c.window)
            co_return c.failures + 1;
        // The window stays where the drag leaves it, so the travels add up: 1287 becomes 1150,
        // then 1361, if the frame follows the pointer.
        const bool live = co_await AlbumGridRealDragStress::dragRightEdge(window, travel, 24);
        co_await sleepFor(1200.0);
        if (!c.window)
            co_return c.failures + 1;
        co_await measureAndCheck(c, QStringLiteral("after real drag %1 live=%2 w=%3")
                                        .arg(travel)
                                        .arg(live ? QStringLiteral("true") : QStringLiteral("false"))
                                        .arg(window->frameGeometry().width()));
    }
    PlaybackEngine* engine = playback();
    if (albumSurface) {
        std::optional<QString> key;
        double keyTop = 0;
        double keyX = 0;
        for (auto it = Probe::minYByKey().cbegin(); it != Probe::minYByKey().cend(); ++it) {
            if (!(it.value() > 0) || !Probe::xRangeByKey().contains(it.key()))
                continue;
            const double x = Probe::xRangeByKey().value(it.key()).lower;
            // Topmost tile first, leftmost among equal tops, so the choice does not depend on the
            // map's order.
            if (!key || it.value() < keyTop || (it.value() == keyTop && x < keyX)) {
                key = it.key();
                keyTop = it.value();
                keyX = x;
            }
        }
        std::optional<AlbumSummary> album;
        if (key) {
            for (const QList<AlbumSummary>& list : {library.albums(), library.favouriteBrowseAlbums()})
                for (const AlbumSummary& a : list)
                    if (!album && a.albumKey == *key)
                        album = a;
        }
        if (!album) {
            emitLine(QStringLiteral("[Gutter] FAIL — no album to expand"));
            co_return c.failures + 1;
        }
        // Rows too narrow to open an album in place (a small screen) widen with the sidebar shut;
        // otherwise the album would open on its page, with no grid to measure.
        auto* grid = qobject_cast<AlbumGridView*>(c.view.data());
        const bool shutSidebar = grid && !AlbumGridExpansionPlacement::rowFitsInlineExpansion(grid->rowGeometry().metrics);
        if (shutSidebar) {
            Q_EMIT BrowseGridResizeStress::StressBus::shared().setSidebar(true);
            co_await sleepFor(1200.0);
            if (!c.window)
                co_return c.failures + 1;
        }
        library.expandAlbum(ArtworkKey::from(*album), nullptr, false);
        co_await sleepFor(800.0);
        co_await measureAndCheck(c, QStringLiteral("expanded"));
        // Read again after the waits, as the engine may have been registered or destroyed
        // meanwhile.
        engine = playback();
        if (!engine) {
            emitLine(QStringLiteral("[Gutter] FAIL — no playback engine registered"));
            co_return c.failures + 1;
        }
        const QList<Track> tracks = co_await awaitFuture(library.resolveTracksForAlbumPlayback(ArtworkKey::from(*album)));
        // Nothing to play is a warning, not a failure: the playing states are skipped and the
        // count so far is returned.
        if (tracks.isEmpty()) {
            emitLine(QStringLiteral("[Gutter] WARN — no tracks to play"));
            if (shutSidebar)
                Q_EMIT BrowseGridResizeStress::StressBus::shared().setSidebar(false);
            co_return c.failures;
        }
        if (PlaybackEngine* e = playback())
            e->playAlbumTracks(tracks, 0, true);
        co_await sleepFor(1500.0);
        co_await measureAndCheck(c, QStringLiteral("expanded+playing"));
        // Collapsed while playback goes on, so the last state measures the grid without its
        // expansion.
        library.collapseAlbumsExpansion(true);
        co_await sleepFor(800.0);
        co_await measureAndCheck(c, QStringLiteral("playing"));
        if (PlaybackEngine* e = playback())
            e->pause();
        if (shutSidebar)
            Q_EMIT BrowseGridResizeStress::StressBus::shared().setSidebar(false);
        co_return c.failures;
    }
    // The other surfaces expand nothing and play the library's first album. Lacking an engine or
    // an album counts as a failure, lacking tracks does not.
    if (!engine || library.albums().isEmpty()) {
        emitLine(QStringLiteral("[Gutter] FAIL — no playback engine registered"));
        co_return c.failures + 1;
    }
    const AlbumSummary first = library.albums().first();
    const QList<Track> tracks = co_await awaitFuture(library.resolveTracksForAlbumPlayback(ArtworkKey::from(first)));
    if (tracks.isEmpty())
        co_return c.failures;
    if (PlaybackEngine* e = playback())
        e->playAlbumTracks(tracks, 0, true);
    co_await sleepFor(1500.0);
    co_await measureAndCheck(c, QStringLiteral("playing"));
    if (PlaybackEngine* e = playback())
        e->pause();
    co_return c.failures;
}

} // namespace kavro::AlbumGridGutterStress
