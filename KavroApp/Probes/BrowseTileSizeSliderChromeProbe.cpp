/*
 * Measures how far the slider drifts from the window's edges between arming and scoring. Layout
 * events or forceSampleIfPossible() make a ProbeView report its rectangle, noteLayout() folds that
 * into one shared State, and disarmAndScore() judges the totals. noteSettleTile() feeds a separate
 * count of tile size jumps into the same verdict. State is shared by the whole process, so a new
 * armBaseline() discards the totals of the run before it.
 */
#include "KavroApp/Probes/BrowseTileSizeSliderChromeProbe.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <cmath>
#include <QEvent>
#include <QLayout>
#include <QWidget>

namespace kavro::BrowseTileSizeSliderChromeProbe {

namespace {

// The QPointer turns null by itself when the view is destroyed along with its slider.
QPointer<ProbeView>& activeView()
{
    static QPointer<ProbeView> view;
    return view;
}

double (*g_uptime)() = nullptr;
double uptime() { return g_uptime ? g_uptime() : KavroSupportLog::systemUptimeSeconds(); }

// An unset preference is logged as -1.
QString preference(const std::optional<double>& value) { return value ? LiveDebugEvents::integer(*value) : QStringLiteral("-1"); }

// Runs pending layouts from the widget up to its top-level ancestor, so that the geometry read
// afterwards is current.
void layOutUpwards(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (QLayout* layout = w->layout())
            layout->activate();
}

} // namespace

State& state()
{
    static State s;
    return s;
}

// Preferences are read again from the settings. The test clock set by setUptimeForTesting() is
// outside State and survives.
void resetForRun()
{
    State& s = state();
    const State fresh;
    s.latest = fresh.latest;
    s.baseline = fresh.baseline;
    s.armed = false;
    s.armedSampleCount = s.settleTileJumps = 0;
    s.maxTrailingJitter = s.maxBottomJitter = 0;
    s.settleWatchTile.reset();
    s.settleWatchUntilUptime = 0;
    refreshPreferredTiles();
}

void refreshPreferredTiles()
{
    const SettingsStore& settings = SettingsStore::standard();
    State& s = state();
    s.preferredAlbumTile = settings.doubleValue(QStringLiteral("albumGridPreferredTileSize"));
    s.preferredArtistTile = settings.doubleValue(QStringLiteral("artistGridPreferredTileSize"));
    s.preferredGenreTile = settings.doubleValue(QStringLiteral("browseTagGridPreferredTileSize"));
}

void noteLayout(const Sample& sample)
{
    State& s = state();
    // The latest sample is kept even while disarmed, because armBaseline() takes it as its
    // baseline.
    s.latest = sample;
    if (!s.armed)
        return;
    // Armed before any sample had arrived: the first one becomes the baseline and itself counts
    // with zero drift.
    if (!s.baseline)
        s.baseline = sample;
    ++s.armedSampleCount;
    // Drift is measured from the baseline, not from the previous sample, so slow creep adds up:
    // from a baseline of 24, samples of 26 and then 28 give a maximum of 4.
    s.maxTrailingJitter = std::max(s.maxTrailingJitter, std::abs(sample.trailing - s.baseline->trailing));
    s.maxBottomJitter = std::max(s.maxBottomJitter, std::abs(sample.bottom - s.baseline->bottom));
}

void armBaseline(const QString& reason)
{
    refreshPreferredTiles();
    State& s = state();
    s.armed = true;
    s.armedSampleCount = s.settleTileJumps = 0;
    s.maxTrailingJitter = s.maxBottomJitter = 0;
    s.settleWatchTile.reset();
    s.settleWatchUntilUptime = 0;
    // May be empty when nothing has been reported yet; noteLayout() then fills it in.
    s.baseline = s.latest;
    AlbumGridLiveDebug::log(u"slider.chrome.arm", [&] {
        if (!s.latest)
            return QStringLiteral("reason=") + reason + QStringLiteral(" pending=noSample");
        const Sample& l = *s.latest;
        return QStringLiteral("reason=") + reason + QStringLiteral(" trail=") + LiveDebugEvents::integer(l.trailing)
            + QStringLiteral(" bottom=") + LiveDebugEvents::integer(l.bottom) + QStringLiteral(" size=") + LiveDebugEvents::integer(l.width)
            + u'x' + LiveDebugEvents::integer(l.height) + QStringLiteral(" artistPref=") + preference(s.preferredArtistTile);
    });
}

void forceSampleIfPossible()
{
    if (ProbeView* view = activeView())
        view->report();
}

Score disarmAndScore(const QString& reason)
{
    State& s = state();
    s.armed = false;
    refreshPreferredTiles();
    // A probe view whose slider is not on screen (a surface that was never shown) has nothing to say.
    const ProbeView* view = activeView();
    // Skipping counts as a pass, but only when there is nothing to judge: with a sample held and
    // at least one counted while armed, the run is scored even if the view has since gone or been
    // hidden.
    if ((!view || !view->isOnScreen()) && (!s.latest || s.armedSampleCount == 0)) {
        const QString detail = QStringLiteral("reason=") + reason + QStringLiteral(" samples=0 noSliderProbe skip");
        AlbumGridLiveDebug::log(u"slider.chrome.pass", [&] { return detail; });
        return {true, detail};
    }
    // The limits are inclusive: a drift of exactly 3.5 and exactly four samples still pass.
    const bool ok = s.armedSampleCount >= 4 && s.maxTrailingJitter <= 3.5 && s.maxBottomJitter <= 3.5 && s.settleTileJumps == 0;
    const QString detail = QStringLiteral("reason=") + reason + QStringLiteral(" samples=") + QString::number(s.armedSampleCount)
        + QStringLiteral(" maxTrailΔ=") + LiveDebugEvents::fixed(s.maxTrailingJitter) + QStringLiteral(" maxBottomΔ=")
        + LiveDebugEvents::fixed(s.maxBottomJitter) + QStringLiteral(" settleTileJumps=") + QString::number(s.settleTileJumps)
        + QStringLiteral(" artistPref=") + preference(s.preferredArtistTile);
    AlbumGridLiveDebug::log(ok ? u"slider.chrome.pass" : u"slider.chrome.fail", [&] { return detail; });
    return {ok, detail};
}

// Counts sudden changes of the computed tile size within a short watch. It runs whether or not the
// probe is armed; arming sets the count back to zero.
void noteSettleTile(double computed, double preferred, const QString& surface)
{
    refreshPreferredTiles();
    State& s = state();
    std::optional<double> stored;
    bool matched = true;
    if (surface == u"artists")
        stored = s.preferredArtistTile;
    else if (surface == u"albums")
        stored = s.preferredAlbumTile;
    else if (surface == u"genres" || surface == u"composers" || surface == u"tags")
        stored = s.preferredGenreTile;
    else
        matched = false;
    // A tile computed for a preference half a point or more away from the stored one is ignored,
    // such as 181 against a stored 180. An unknown surface or an unset preference skips this
    // check.
    if (matched && stored && std::abs(preferred - *stored) >= 0.5)
        return;
    const double t = uptime();
    // The first tile, or one arriving after the watch has run out, opens a new watch and is never
    // a jump. With 180 at 10.0 s the watch lasts until 10.55 s; 184 at 10.3 s is a jump, while 184
    // at 10.6 s starts afresh.
    if (!s.settleWatchTile || s.settleWatchUntilUptime < t) {
        s.settleWatchTile = computed;
        s.settleWatchUntilUptime = t + 0.55;
        return;
    }
    if (std::abs(computed - *s.settleWatchTile) > 2.5) {
        ++s.settleTileJumps;
        const double prior = *s.settleWatchTile;
        AlbumGridLiveDebug::log(u"slider.chrome.settleTileJump", [&] {
            return QStringLiteral("surface=") + surface + QStringLiteral(" prior=") + LiveDebugEvents::integer(prior)
                + QStringLiteral(" next=") + LiveDebugEvents::integer(computed) + QStringLiteral(" preferred=")
                + LiveDebugEvents::integer(preferred);
        });
        // Later tiles are compared with the new size, so one jump is counted once. The end of the
        // watch is not extended.
        s.settleWatchTile = computed;
    }
}

// The slider is the parent, so it owns the view and takes it along when destroyed.
ProbeView::ProbeView(QWidget* slider) : QObject(slider), m_slider(slider)
{
    slider->installEventFilter(this);
    activeView() = this;
}

ProbeView* ProbeView::active() { return activeView(); }

bool ProbeView::isOnScreen() const { return m_slider && m_slider->isVisible() && m_slider->window()->isVisible(); }

void ProbeView::report()
{
    QWidget* slider = m_slider;
    if (!slider || !slider->window() || !slider->isVisible())
        return;
    // This can move or resize the slider, which re-enters report() through the event filter.
    layOutUpwards(slider);
    QWidget* window = slider->window();
    QRect rect(slider->mapTo(window, QPoint()), slider->size());
    // A slider not yet given a real size is measured by its parent's rectangle instead; if that is
    // also degenerate, no sample is taken.
    if ((rect.width() <= 1 || rect.height() <= 1) && slider->parentWidget())
        rect = QRect(slider->parentWidget()->mapTo(window, QPoint()), slider->parentWidget()->size());
    if (rect.width() <= 1 || rect.height() <= 1)
        return;
    const QRect content = window->contentsRect();
    // QRect's right() and bottom() are one less than left plus width and top plus height, but on
    // both rectangles, so the difference is exact: content 1000 wide and a slider from 800 with
    // width 180 give 999 - 979 = 20.
    noteLayout({double(content.right() - rect.right()), double(content.bottom() - rect.bottom()), double(rect.width()),
                double(rect.height())});
}

bool ProbeView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::LayoutRequest:
        activeView() = this;
        report();
        break;
    case QEvent::Hide:
        // Another view may have become active in the meantime; hiding this one must not clear it.
        if (activeView() == this)
            activeView() = nullptr;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void setUptimeForTesting(double (*uptime)()) { g_uptime = uptime; }

} // namespace kavro::BrowseTileSizeSliderChromeProbe
