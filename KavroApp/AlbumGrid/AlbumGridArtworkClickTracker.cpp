/*
 * Remembers the latest click per album key and runs its expand or collapse only after a delay.
 * noteTap() stamps a click and returns that stamp, which the caller hands to armExpand() or
 * armCollapse(). A queued action runs only if its shared token is not cancelled and the table
 * still holds the same stamp, so queued closures are not removed, just made to do nothing.
 */
#include "KavroApp/AlbumGrid/AlbumGridArtworkClickTracker.h"

#include "LibraryCore/Support/Scheduler.h"

#include <memory>
#include <QHash>

namespace kavro::AlbumGridArtworkClickTracker {

namespace {

// Held by both the arm and the queued closure, so cancelling through the arm reaches work already
// posted.
struct Pending {
    bool cancelled = false;
};

struct Arm {
    double tappedAt = 0;
    std::shared_ptr<Pending> pending;
    bool didExpand = false;
};

Scheduler* g_clickScheduler = nullptr;

Scheduler& scheduler()
{
    return g_clickScheduler ? *g_clickScheduler : Scheduler::main();
}

QHash<QString, Arm>& arms()
{
    static QHash<QString, Arm> table;
    return table;
}

double now()
{
    return scheduler().clock().monotonicSeconds();
}

void cancel(Arm& arm)
{
    if (arm.pending)
        arm.pending->cancelled = true;
    arm.pending.reset();
}

void cancelCurrent(const QString& albumKey)
{
    const auto it = arms().find(albumKey);
    if (it != arms().end())
        cancel(*it);
}

bool armedBy(const QString& albumKey, double tappedAt)
{
    const auto it = arms().constFind(albumKey);
    // Exact comparison of doubles works because the stamp is copied around and not recomputed.
    return it != arms().cend() && it->tappedAt == tappedAt;
}

} // namespace

ArtworkClickKind noteTap(const QString& albumKey, double doubleClickInterval)
{
    const double at = now();
    const auto it = arms().find(albumKey);
    if (it != arms().end()) {
        const double since = at - it->tappedAt;
        // A negative difference cannot happen on a monotonic clock; were it to, it is no double.
        if (since >= 0 && since <= doubleClickInterval) {
            // Read before clear(), which removes the entry and leaves the iterator invalid.
            const bool undoExpand = it->didExpand;
            clear(albumKey);
            return {ArtworkClickKind::Kind::doubleClick, 0, since, undoExpand};
        }
        cancel(*it);
    }
    arms().insert(albumKey, Arm{at, nullptr, false});
    return {ArtworkClickKind::Kind::firstClick, at, 0, false};
}

void armExpand(const QString& albumKey, double tappedAt, double window, std::function<void()> expand)
{
    cancelCurrent(albumKey);
    auto pending = std::make_shared<Pending>();
    scheduler().post(
        [albumKey, tappedAt, pending, expand = std::move(expand)] {
            // The token catches a second arming with the same stamp; the stamp catches a later
            // click's arm.
            if (pending->cancelled || !armedBy(albumKey, tappedAt))
                return;
            // Written before expand() runs, so a click handled inside it already sees didExpand.
            // With a 0.25 s window, a tap at 10.00 expands at 10.25 and the arm stays until 10.37;
            // a second tap at 10.30 with a 0.5 s interval returns undoExpand true.
            arms().insert(albumKey, Arm{tappedAt, nullptr, true});
            if (expand)
                expand();
            scheduler().post(
                [albumKey, tappedAt, pending] {
                    if (!pending->cancelled && armedBy(albumKey, tappedAt))
                        clear(albumKey);
                },
                kExpandedArmSeconds);
        },
        window);
    arms().insert(albumKey, Arm{tappedAt, pending, false});
}

void armCollapse(const QString& albumKey, double tappedAt, double window, std::function<void()> collapse)
{
    cancelCurrent(albumKey);
    auto pending = std::make_shared<Pending>();
    scheduler().post(
        [albumKey, tappedAt, pending, collapse = std::move(collapse)] {
            if (pending->cancelled || !armedBy(albumKey, tappedAt))
                return;
            // Cleared first, so a click after the collapse counts as a first click.
            clear(albumKey);
            if (collapse)
                collapse();
        },
        window);
    arms().insert(albumKey, Arm{tappedAt, pending, false});
}

void clear(const QString& albumKey)
{
    cancelCurrent(albumKey);
    arms().remove(albumKey);
}

void cancelPending(const QString& albumKey)
{
    // Cancelling the shared token keeps the arm's stamp and didExpand and drops only the work.
    cancelCurrent(albumKey);
}

bool hasArm(const QString& albumKey)
{
    return arms().contains(albumKey);
}

void setSchedulerForTesting(Scheduler* s)
{
    g_clickScheduler = s;
}

void resetForTesting()
{
    for (Arm& arm : arms())
        cancel(arm);
    arms().clear();
}

} // namespace kavro::AlbumGridArtworkClickTracker
