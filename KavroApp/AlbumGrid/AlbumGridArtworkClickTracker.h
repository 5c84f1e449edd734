// Tells a single click on an album's cover from a double click by timing, holding the single
// click's action back for a short window so a second click can cancel it. State is kept per album
// key for the process, so a tile rebuilt or scrolled away and back between two clicks still sees the
// first one. Times are monotonic seconds of the scheduler's clock: a wall clock stepped back never
// turns a late click into a double click. Main thread only.
#pragma once

#include <functional>
#include <QString>

namespace kavro {

class Scheduler;

struct ArtworkClickKind {
    enum class Kind { firstClick, doubleClick };
    Kind kind = Kind::firstClick;
    double tappedAt = 0;   // firstClick: the stamp that identifies the arm
    double sinceFirst = 0; // doubleClick: seconds since the first click
    bool undoExpand = false; // doubleClick: the first click's expand already ran

    bool isDoubleClick() const noexcept { return kind == Kind::doubleClick; }
};

namespace AlbumGridArtworkClickTracker {

// How long an expand leaves its arm behind, so a late second click can undo it.
inline constexpr double kExpandedArmSeconds = 0.12;

// A click at most `doubleClickInterval` after the album's armed first click is its double click
// (and clears the arm); anything else starts a new arm, cancelling the old arm's pending action.
ArtworkClickKind noteTap(const QString& albumKey, double doubleClickInterval);
// Runs the action after `window` seconds unless the arm made by the click stamped `tappedAt` is
// gone or replaced by then.
void armExpand(const QString& albumKey, double tappedAt, double window, std::function<void()> expand);
void armCollapse(const QString& albumKey, double tappedAt, double window, std::function<void()> collapse);
// Cancels the pending action and forgets the arm.
void clear(const QString& albumKey);
// Cancels the pending action but keeps the arm, so a click within the interval still doubles.
void cancelPending(const QString& albumKey);

bool hasArm(const QString& albumKey);

// Tests: the scheduler of the windows and of the clock (null: the main one), and no arms.
void setSchedulerForTesting(Scheduler* scheduler);
void resetForTesting();

} // namespace AlbumGridArtworkClickTracker

} // namespace kavro
