/*
 * Keeps a browse grid's content in place while a window resize or a split column change lays its
 * tiles out anew. One shared PinState serves the bound scroll area: tiles report their tops
 * through noteItem, and declareLayout announces the column count and tile size. begin() records
 * the scroll position and an anchor row; enforce() then moves the scroll bar to targetY() on
 * ticks, scroll bar signals and tile reports. end() leaves a short tail for late layout before
 * tearDown(). Generation counters turn tasks that are already queued into no-ops.
 */
#include "KavroApp/Browse/BrowseGridLiveScrollPin.h"

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <QAbstractScrollArea>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QScrollBar>

namespace kavro::BrowseGridLiveScrollPin {

namespace {

constexpr double kTickSeconds = 1.0 / 60;
// Split changes arrive without an end signal, so this long without another one counts as the end.
constexpr double kSplitQuietSeconds = 0.25;
constexpr double kTeardownSeconds = 0.4;

struct PinState {
    std::optional<QString> surface;
    QPointer<QAbstractScrollArea> scrollArea;
    // Tops of the reported items in content coordinates, by item index. The ordering matters:
    // learnRowExtra takes the first and last keys as the extremes, and ties in the searches go to
    // the smaller index.
    QMap<qint64, double> itemMinY;
    // Who made each report, so that forgetItem can tell a stale withdrawal from a current one.
    QHash<qint64, quint64> itemOwner;
    // The layout the reports were made under. It differs from declaredKey between the announcement
    // of a new layout and the first tile report under it.
    std::optional<LayoutKey> itemsKey;
    double itemsClipWidth = 0;
    std::optional<LayoutKey> declaredKey;
    std::optional<LayoutKey> startKey;
    std::optional<LayoutKey> endingKey;
    bool active = false;
    bool isEnding = false;
    // Set while enforce() moves the bar, whose valueChanged signal and any tile reports it causes
    // would otherwise lead back into enforce().
    bool isApplying = false;
    bool splitSession = false;
    double holdY = 0;
    std::optional<qint64> anchorIndex;
    // The anchor row's top minus holdY, in points: the distance below the viewport's top edge that
    // targetY() restores.
    double anchorOffset = 0;
    double anchorRowStride = 0;
    // Row stride minus tile size, learned per surface. Binding another surface clears the reports
    // but not this, so a surface that returns can use it before its tiles have reported.
    QHash<QString, double> rowExtraBySurface;
    QHash<QString, double> gridTopBySurface;
    quint64 tickGeneration = 0;
    QMetaObject::Connection boundsObserver;   // the scroll position
    QMetaObject::Connection documentObserver; // the scroll range
    int gateObserverInstalls = 0;
    QList<QMetaObject::Connection> gateObservers;
    quint64 endGeneration = 0;
    quint64 splitQuietGeneration = 0;
    int debugNotes = 0, debugForgets = 0, debugPurges = 0;
};

PinState& state()
{
    static PinState pin;
    return pin;
}

QString keyText(const std::optional<LayoutKey>& key)
{
    return key ? QStringLiteral("%1x%2").arg(key->columnCount).arg(key->tileSize) : QStringLiteral("nil");
}

void log(const QString& event, const std::function<QString()>& detail)
{
    // The detail is a callable, so its text is not built while logging is off.
    if (AlbumGridLiveDebug::isEnabled())
        AlbumGridLiveDebug::log(QStringLiteral("gridPin"), [&] { return event + u' ' + detail(); });
}

bool usable(const QAbstractScrollArea* area)
{
    return area && area->window() && area->isVisible();
}

double scrollY(const QAbstractScrollArea& area) { return area.verticalScrollBar()->value(); }
double clipHeight(const QAbstractScrollArea& area) { return area.viewport()->height(); }
double clipWidth(const QAbstractScrollArea& area) { return area.viewport()->width(); }

void enforce();
void tearDown();
void begin();
void end();

// The extra is taken not to depend on the tile size: 52 learned with tiles of 180 gives a stride
// of 232 there and of 212 for tiles of 160.
std::optional<double> learnedStride(const std::optional<LayoutKey>& key)
{
    PinState& pin = state();
    if (!pin.surface || !key)
        return std::nullopt;
    const auto extra = pin.rowExtraBySurface.constFind(*pin.surface);
    if (extra == pin.rowExtraBySurface.cend())
        return std::nullopt;
    return key->tileSize + *extra;
}

// Fits evenly spaced rows to the reports and stores the result if it holds. With 4 columns, tiles
// of 180, item 0 at 16 and item 11 at 480, the rows are 0 and 2, the stride is 232, the extra 52
// and the grid's top 16. The first and last reports must lie at least two rows apart; on any
// refusal the values learned earlier stay.
void learnRowExtra()
{
    PinState& pin = state();
    if (!pin.surface || !pin.itemsKey || !pin.declaredKey || *pin.itemsKey != *pin.declaredKey
        || pin.declaredKey->columnCount <= 0 || pin.itemMinY.isEmpty())
        return;
    const qint64 columns = pin.declaredKey->columnCount;
    const qint64 i0 = pin.itemMinY.firstKey(), i1 = pin.itemMinY.lastKey();
    const double y0 = pin.itemMinY.first(), y1 = pin.itemMinY.last();
    const qint64 r0 = i0 / columns, r1 = i1 / columns;
    if (r1 - r0 <= 1)
        return;
    const double s = (y1 - y0) / double(r1 - r0);
    if (s <= pin.declaredKey->tileSize)
        return;
    // Every report is projected back to row 0. If the projections spread by 2 points or more, the
    // rows are not evenly spaced and one stride would misplace them.
    double lowest = 0, highest = 0;
    bool first = true;
    for (auto it = pin.itemMinY.cbegin(); it != pin.itemMinY.cend(); ++it) {
        const double top = it.value() - double(it.key() / columns) * s;
        lowest = first ? top : std::min(lowest, top);
        highest = first ? top : std::max(highest, top);
        first = false;
    }
    if (highest - lowest < 2) {
        pin.rowExtraBySurface.insert(*pin.surface, s - pin.declaredKey->tileSize);
        pin.gridTopBySurface.insert(*pin.surface, lowest);
    }
}

void scheduleTick(quint64 generation)
{
    // Each run posts the next one, so the chain lasts until the pin ends or tickGeneration moves
    // on. Without the generation check, a pin begun soon after another would have two chains
    // running.
    BrowseWindowLiveResizeGate::scheduler().post(
        [generation] {
            PinState& pin = state();
            if (!pin.active || pin.isEnding || generation != pin.tickGeneration)
                return;
            enforce();
            scheduleTick(generation);
        },
        kTickSeconds);
}

void stopObservers()
{
    PinState& pin = state();
    QObject::disconnect(pin.boundsObserver);
    QObject::disconnect(pin.documentObserver);
}

void begin()
{
    PinState& pin = state();
    ++pin.endGeneration; // a pending teardown of an earlier pin no longer fires
    // A pin still active is taken down first, or its scroll bar connections would stay alive
    // beside the new ones.
    if (pin.active)
        tearDown();
    QAbstractScrollArea* area = pin.scrollArea;
    if (!usable(area))
        return;
    pin.holdY = scrollY(*area);
    pin.startKey = pin.declaredKey;
    pin.anchorIndex.reset();
    learnRowExtra();
    // An anchor is chosen only from reports that match the declared layout. Without one, targetY()
    // can still hold the position while the layout stays the same, but has no answer once it
    // changes.
    if (pin.itemsKey && pin.declaredKey && *pin.itemsKey == *pin.declaredKey && !pin.itemMinY.isEmpty()) {
        const double h = clipHeight(*area);
        std::optional<std::pair<qint64, double>> top;
        // Looks for the topmost report within one viewport height above or below the held
        // position; the anchor row is counted from there.
        for (auto it = pin.itemMinY.cbegin(); it != pin.itemMinY.cend(); ++it) {
            if (it.value() <= pin.holdY - h || it.value() >= pin.holdY + h)
                continue;
            if (!top || it.value() < top->second)
                top = std::pair(it.key(), it.value()); // ascending keys: on equal tops the smaller index
        }
        // The stride measured from the present reports comes first, then the learned one. With
        // neither it is 0, and the row found above is itself the anchor.
        const double f = rowStride().value_or(learnedStride(pin.startKey).value_or(0));
        if (top && pin.startKey && pin.startKey->columnCount >= 1) {
            const qint64 c = pin.startKey->columnCount;
            const double t = top->second;
            // Steps down to the first row whose top is at least 3.5 points below the viewport's
            // top edge. With holdY 1000, 4 columns, item 8 at 480 and a stride of 232, v is 3, so
            // the anchor is item 20 with its top at 1176 and the offset is 176.
            const double u = pin.holdY + 3.5;
            const qint64 v = t < u && f > 1 ? qint64(std::ceil((u - t) / f)) : 0;
            pin.anchorIndex = (top->first / c + v) * c;
            pin.anchorOffset = t + f * double(v) - pin.holdY;
            pin.anchorRowStride = f;
        }
    }
    pin.active = true;
    pin.boundsObserver = QObject::connect(area->verticalScrollBar(), &QScrollBar::valueChanged, [] { enforce(); });
    pin.documentObserver = QObject::connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, [] { enforce(); });
    scheduleTick(++pin.tickGeneration);
    log(QStringLiteral("begin"), [&] {
        return QStringLiteral("surface=%1 y=%2 anchor=%3 offset=%4 stride=%5 reports=%6 notes=%7 forgets=%8 purges=%9 declared=%10 reported=%11")
            .arg(pin.surface.value_or(u"?"_qs))
            .arg(pin.holdY)
            .arg(pin.anchorIndex ? QString::number(*pin.anchorIndex) : u"nil"_qs)
            .arg(pin.anchorOffset)
            .arg(pin.anchorRowStride)
            .arg(pin.itemMinY.size())
            .arg(pin.debugNotes)
            .arg(pin.debugForgets)
            .arg(pin.debugPurges)
            .arg(keyText(pin.declaredKey), keyText(pin.itemsKey));
    });
    pin.debugNotes = pin.debugForgets = pin.debugPurges = 0;
}

void end()
{
    PinState& pin = state();
    if (!pin.active)
        return;
    // One last correction while the pin still has full control.
    enforce();
    // Scrolling is the user's again and the tick stops; layout changes are still followed until the
    // teardown.
    QObject::disconnect(pin.boundsObserver);
    ++pin.tickGeneration;
    // Remembered so that noteItem can tell a late layout change, which is still corrected, from
    // reports under the unchanged layout, which must not pull against the user's scrolling.
    pin.endingKey = pin.declaredKey;
    pin.isEnding = true;
    // A begin() during the wait raises this counter and so cancels the teardown; a second end()
    // starts the wait again.
    const quint64 generation = ++pin.endGeneration;
    BrowseWindowLiveResizeGate::scheduler().post(
        [generation] {
            PinState& p = state();
            if (generation != p.endGeneration || !p.active)
                return;
            enforce();
            tearDown();
        },
        kTeardownSeconds);
}

void tearDown()
{
    // The anchor, the held position and the reports are left as they are; this ends the
    // enforcement, not the binding.
    PinState& pin = state();
    stopObservers();
    ++pin.tickGeneration;
    pin.active = false;
    pin.isEnding = false;
    pin.endingKey.reset();
    pin.splitSession = false;
    log(QStringLiteral("end"), [&] {
        return QStringLiteral("surface=%1 y=%2")
            .arg(pin.surface.value_or(u"?"_qs))
            .arg(pin.scrollArea ? scrollY(*pin.scrollArea) : 0);
    });
}

void enforce()
{
    PinState& pin = state();
    QAbstractScrollArea* area = pin.scrollArea;
    if (!pin.active || pin.isApplying || !usable(area))
        return;
    // With no answer the scroll position is left alone until a later tick or report can place the
    // anchor.
    std::optional<double> target = targetY();
    if (!target)
        return;
    // The grids have no top content inset: the origin never goes above 0.
    double y = std::max(*target, 0.0);
    // Raising the maximum emits rangeChanged, which re-enters this function. The nested pass finds
    // the range long enough and scrolls; the outer one then sets the same value again.
    QScrollBar* bar = area->verticalScrollBar();
    if (std::abs(scrollY(*area) - y) <= 0.25)
        return;
    // The document must reach the target: the scroll range grows to it with 48 points to spare.
    if (bar->maximum() + 0.5 < y)
        bar->setMaximum(int(std::ceil(y + 48)));
    if (std::abs(scrollY(*area) - y) > 50)
        log(QStringLiteral("jump"), [&] {
            return QStringLiteral("y=%1→%2 anchor=%3 exact=%4 reports=%5 range=%6…%7 declared=%8")
                .arg(scrollY(*area))
                .arg(y)
                .arg(pin.anchorIndex.value_or(-1))
                .arg(pin.anchorIndex && pin.declaredKey && pin.declaredKey->columnCount > 0
                             && pin.itemMinY.contains(*pin.anchorIndex / pin.declaredKey->columnCount * pin.declaredKey->columnCount)
                         ? u"1"_qs
                         : u"0"_qs)
                .arg(pin.itemMinY.size())
                .arg(pin.itemMinY.isEmpty() ? -1 : pin.itemMinY.firstKey())
                .arg(pin.itemMinY.isEmpty() ? -1 : pin.itemMinY.lastKey())
                .arg(keyText(pin.declaredKey));
        });
    pin.isApplying = true;
    bar->setValue(int(std::lround(y)));
    pin.isApplying = false;
}

void installGateObserversIfNeeded()
{
    PinState& pin = state();
    // The gate's signals are connected once, at the first bind, and serve whichever surface is
    // bound when they fire.
    if (pin.gateObserverInstalls > 0)
        return;
    ++pin.gateObserverInstalls;
    auto& notifier = BrowseWindowLiveResizeGate::notifier();
    pin.gateObservers.append(QObject::connect(&notifier, &BrowseWindowLiveResizeGateNotifier::started, [] { begin(); }));
    pin.gateObservers.append(QObject::connect(&notifier, &BrowseWindowLiveResizeGateNotifier::ended, [] { end(); }));
}

} // namespace

void bind(const QString& surface, QAbstractScrollArea* scrollArea)
{
    installGateObserversIfNeeded();
    PinState& pin = state();
    // Binding the same pair again must keep the reports: tiles already laid out may not report a
    // second time.
    if (pin.surface == surface && pin.scrollArea == scrollArea)
        return;
    log(QStringLiteral("bind"), [&] { return QStringLiteral("reset surface=%1 dropped=%2").arg(surface).arg(pin.itemMinY.size()); });
    pin.itemMinY.clear();
    pin.itemOwner.clear();
    pin.itemsKey.reset();
    pin.surface = surface;
    pin.scrollArea = scrollArea;
}

void unbind(QAbstractScrollArea* scrollArea)
{
    PinState& pin = state();
    // A surface that leaves after another has bound its own area must not undo that binding.
    if (!scrollArea || pin.scrollArea != scrollArea)
        return;
    // Taken down while the area is still set, since the log line in tearDown reads its scroll
    // position.
    if (pin.active)
        tearDown();
    pin.scrollArea = nullptr;
    pin.surface.reset();
}

void syncBinding(const QString& surface, QAbstractScrollArea* scrollArea, bool isActive)
{
    // Inactive surfaces may call this freely: unbinding an area that is not the bound one does
    // nothing.
    if (isActive && scrollArea && scrollArea->window())
        bind(surface, scrollArea);
    else
        unbind(scrollArea);
}

void noteItem(const QString& surface, qint64 index, double contentMinY, const LayoutKey& key, quint64 owner)
{
    PinState& pin = state();
    if (!pin.surface || *pin.surface != surface)
        return;
    ++pin.debugNotes;
    // The first report under a new layout discards all the older ones, because tops from two
    // layouts together would give false strides and a false nearest item.
    if (pin.itemsKey != key) {
        ++pin.debugPurges;
        pin.itemMinY.clear();
        pin.itemOwner.clear();
        pin.itemsKey = key;
    }
    pin.itemMinY.insert(index, contentMinY);
    pin.itemOwner.insert(index, owner);
    // targetY() compares this with the current width and rejects reports made at another one.
    pin.itemsClipWidth = pin.scrollArea ? clipWidth(*pin.scrollArea) : 0;
    if (!pin.active) {
        // Outside a pin the fit stops once the surface has a learned value; begin() runs it again
        // to refresh that value.
        if (!pin.rowExtraBySurface.contains(surface))
            learnRowExtra();
        return;
    }
    if (pin.isApplying)
        return;
    if (pin.isEnding && pin.declaredKey == pin.endingKey)
        return;
    enforce();
}

void forgetItem(const QString& surface, qint64 index, quint64 owner)
{
    PinState& pin = state();
    if (!pin.surface || *pin.surface != surface)
        return;
    // If tile A reported item 8 and tile B has since reported it too, A's late withdrawal carries
    // the old owner and leaves B's report in place.
    const auto found = pin.itemOwner.constFind(index);
    if (found == pin.itemOwner.cend() || *found != owner)
        return;
    ++pin.debugForgets;
    pin.itemOwner.remove(index);
    pin.itemMinY.remove(index);
}

void declareLayout(const QString& surface, const LayoutKey& key)
{
    PinState& pin = state();
    if (pin.surface && *pin.surface == surface)
        pin.declaredKey = key;
}

void noteSplitColumnChange()
{
    // During a window resize the gate's own signals already run the pin.
    if (BrowseWindowLiveResizeGate::isActive())
        return;
    PinState& pin = state();
    if (!pin.active || pin.isEnding) {
        begin();
        // Set after begin(), whose teardown of an earlier pin clears the flag. It stays false if
        // begin() found no usable area.
        pin.splitSession = pin.active;
    }
    // Only the newest timer may end the pin: changes at 0, 0.1 and 0.2 seconds end it at 0.45. If
    // a window resize has started by then, the gate's ended signal does it instead.
    const quint64 generation = ++pin.splitQuietGeneration;
    BrowseWindowLiveResizeGate::scheduler().post(
        [generation] {
            if (generation == state().splitQuietGeneration && !BrowseWindowLiveResizeGate::isActive())
                end();
        },
        kSplitQuietSeconds);
}

// The median gap between distinct row tops, so that a few missing rows do not distort it: tops of
// 16, 248, 480 and 944 have gaps of 232, 232 and 464 and give 232. Fewer than two distinct rows
// give no value.
std::optional<double> rowStride()
{
    const PinState& pin = state();
    QList<double> tops;
    for (const double y : pin.itemMinY) {
        // Rounding to half points merges the tiles of one row whose tops differ by a fraction;
        // gaps of 1 point or less are dropped below for the same reason.
        const double snapped = std::copysign(std::floor(std::abs(y) * 2 + 0.5) / 2, y);
        tops.append(snapped);
    }
    std::sort(tops.begin(), tops.end());
    tops.erase(std::unique(tops.begin(), tops.end()), tops.end());
    QList<double> gaps;
    for (qsizetype i = 1; i < tops.size(); ++i)
        if (tops[i] - tops[i - 1] > 1)
            gaps.append(tops[i] - tops[i - 1]);
    if (gaps.isEmpty())
        return std::nullopt;
    std::sort(gaps.begin(), gaps.end());
    return gaps.at(gaps.size() / 2);
}

// Finds the scroll position that puts the anchor row where it was when the pin began, or nothing
// while the reports cannot tell.
std::optional<double> targetY()
{
    const PinState& pin = state();
    if (!pin.declaredKey)
        return pin.startKey ? std::nullopt : std::optional(pin.holdY);
    // Back in the starting layout, the recorded position is exact and no row arithmetic is needed.
    if (pin.startKey && *pin.declaredKey == *pin.startKey)
        return pin.holdY;
    if (!pin.anchorIndex)
        return std::nullopt;
    const qint64 c = pin.declaredKey->columnCount;
    QAbstractScrollArea* area = pin.scrollArea;
    // Reports from another layout or from a viewport width more than half a point off describe
    // positions that no longer hold.
    if (c <= 0 || pin.itemsKey != pin.declaredKey || !usable(area) || std::abs(clipWidth(*area) - pin.itemsClipWidth) > 0.5)
        return std::nullopt;
    // The anchor is an item, so its row follows the column count: item 20 is in row 5 with 4
    // columns and in row 4 with 5.
    const qint64 r = *pin.anchorIndex / c;
    const std::optional<double> stride = learnedStride(pin.declaredKey);
    std::optional<double> e;
    // In order of trust: the reported top of the row's first item; in a split session, the learned
    // grid top plus whole strides; otherwise an estimate from the nearest report.
    if (const auto exact = pin.itemMinY.constFind(r * c); exact != pin.itemMinY.cend()) {
        e = *exact;
    } else if (pin.splitSession && pin.surface && pin.gridTopBySurface.contains(*pin.surface) && stride) {
        e = pin.gridTopBySurface.value(*pin.surface) + double(r) * *stride;
    } else if (!pin.itemMinY.isEmpty()) {
        const std::optional<double> step = stride ? stride : rowStride();
        if (!step)
            return std::nullopt;
        // With 5 columns and a stride of 200, anchor item 20 is in row 4. If the nearest report is
        // item 13, in row 2 at 420, the row's top is taken as 820, and an offset of 176 gives a
        // target of 644.
        qint64 nearest = pin.itemMinY.firstKey();
        for (auto it = pin.itemMinY.cbegin(); it != pin.itemMinY.cend(); ++it)
            if (std::abs(it.key() - *pin.anchorIndex) < std::abs(nearest - *pin.anchorIndex))
                nearest = it.key();
        e = pin.itemMinY.value(nearest) + double(r - nearest / c) * *step;
    }
    if (!e)
        return std::nullopt;
    double offset = pin.anchorOffset;
    if (offset < 0 && pin.anchorRowStride > 1) {
        if (const std::optional<double> current = stride ? stride : rowStride())
            offset *= *current / pin.anchorRowStride;
    }
    return *e - offset;
}

bool isActive() { return state().active; }
bool isEnding() { return state().isEnding; }
std::optional<QString> boundSurface() { return state().surface; }
// This and holdY() keep the last pin's values after it ends, until another one begins.
std::optional<qint64> anchorIndex() { return state().anchorIndex; }
double holdY() { return state().holdY; }
qsizetype reportCount() { return state().itemMinY.size(); }
int gateObserverInstallCount() { return state().gateObserverInstalls; }

void resetForTesting()
{
    PinState& pin = state();
    // The connections are cut before the state is replaced, because their handles live in it. The
    // install count returns to 0, so the next bind connects to the gate again.
    stopObservers();
    for (const auto& connection : std::as_const(pin.gateObservers))
        QObject::disconnect(connection);
    pin = PinState();
}

} // namespace kavro::BrowseGridLiveScrollPin
