/*
 * Keeps the displayed value of a row's heart and stars in step with the model's per-track flags. A
 * press shows the new value at once, marks it pending and posts the write to the scheduler; while
 * it is pending, seed and follow leave the display alone. When the write has run, the pending mark
 * is cleared and the model's value is shown again. A generation number, raised at each press, lets
 * a posted write tell whether a later press has replaced it.
 */
#include "KavroApp/TrackList/TrackListCells.h"

#include <QPointer>

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

// ---- Heart ----

TrackListFavouriteCell::TrackListFavouriteCell(LibraryModel& model, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_scheduler(scheduler)
{
}

void TrackListFavouriteCell::setTrack(const Track& track)
{
    // Setting the same track again only refreshes the stored copy; the connection and a pending
    // press survive, so a refreshed row does not flicker back to the old value.
    const bool newId = !m_hasTrack || track.id != m_track.id;
    m_track = track;
    m_hasTrack = true;
    if (!newId)
        return;
    // Without this the former track's flag would keep calling follow on a cell that now shows
    // another track.
    disconnect(m_flagConnection);
    m_flagConnection = connect(&m_model.favouriteFlag(track.id), &TrackFavouriteFlag::changed, this, &TrackListFavouriteCell::follow);
    m_didSeed = false;
    // Must come before seed, which returns at once while a value is pending, even when forced.
    m_pending.reset();
    seed(true);
}

void TrackListFavouriteCell::appear() { seed(false); }

void TrackListFavouriteCell::setRowHovered(bool hovered)
{
    if (hovered)
        seed(false);
}

void TrackListFavouriteCell::seed(bool force)
{
    if (!m_hasTrack || m_pending || (m_didSeed && !force))
        return;
    show(m_model.favouriteFlag(m_track.id).isFavourite());
    m_didSeed = true;
}

void TrackListFavouriteCell::follow()
{
    if (m_hasTrack && !m_pending)
        show(m_model.favouriteFlag(m_track.id).isFavourite());
}

void TrackListFavouriteCell::show(bool value)
{
    // The signal goes out only on a real change, so seeding or following an equal value causes no
    // redraw.
    if (value == m_displayed)
        return;
    m_displayed = value;
    Q_EMIT displayChanged();
}

void TrackListFavouriteCell::press()
{
    if (!m_hasTrack)
        return;
    const bool next = !m_displayed;
    // Set before show, so a flag change arriving while displayChanged is handled cannot overwrite
    // the pressed value.
    m_pending = next;
    show(next);
    // Two quick presses on an unmarked track show on, then off. The first posted write finds
    // generation 1 against 2 and returns; only the second, with false, reaches the model.
    const quint64 generation = ++m_generation;
    const qint64 trackId = m_track.id;
    QPointer<TrackListFavouriteCell> self(this);
    LibraryModel* model = &m_model;
    m_scheduler.post(
        [self, model, generation, trackId, next] {
            if (!self || self->m_generation != generation)
                return; // a newer press hands over its own value
            model->setFavourite(trackId, next);
            // Tested again after the write, in case it led to the cell's destruction or to another
            // press, whose pending value must stay.
            if (self && self->m_generation == generation) {
                self->m_pending.reset();
                // Catches up with flag changes ignored while pending; if the model kept another
                // value, the display returns to it.
                self->follow();
            }
        },
        0, &m_model);
}

QString TrackListFavouriteCell::accessibleName() const
{
    return m_displayed ? QStringLiteral("Remove favourite") : QStringLiteral("Add favourite");
}

// ---- Stars ----

TrackListRatingCell::TrackListRatingCell(LibraryModel& model, Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_scheduler(scheduler)
{
}

void TrackListRatingCell::setTrack(const Track& track)
{
    const bool newId = !m_hasTrack || track.id != m_track.id;
    m_track = track;
    m_hasTrack = true;
    if (!newId)
        return;
    disconnect(m_flagConnection);
    // The flag is asked for with the track's own rating as well as its id; after that the display
    // follows the flag, not m_track.rating.
    m_flagConnection = connect(&m_model.ratingFlag(track.id, track.rating), &TrackRatingFlag::changed, this, &TrackListRatingCell::follow);
    m_didSeed = false;
    m_pending.reset();
    seed(true);
}

void TrackListRatingCell::appear() { seed(false); }

void TrackListRatingCell::setRowHovered(bool hovered)
{
    if (hovered)
        seed(false);
}

void TrackListRatingCell::seed(bool force)
{
    if (!m_hasTrack || m_pending || (m_didSeed && !force))
        return;
    // No rating is shown as 0, which leaves 1 to 5 for real stars.
    show(m_model.ratingFlag(m_track.id, m_track.rating).rating().value_or(0));
    m_didSeed = true;
}

void TrackListRatingCell::follow()
{
    if (m_hasTrack && !m_pending)
        show(m_model.ratingFlag(m_track.id, m_track.rating).rating().value_or(0));
}

void TrackListRatingCell::show(int value)
{
    if (value == m_displayed)
        return;
    m_displayed = value;
    Q_EMIT displayChanged();
}

void TrackListRatingCell::press(int star)
{
    if (!m_hasTrack || star < 1 || star > 5)
        return;
    // Pressing the star already shown clears the rating: at 3, a press on 3 gives 0 and a press on
    // 4 gives 4. The 0 is turned back into no value when it is written.
    const int target = star == m_displayed ? 0 : star;
    m_pending = target;
    show(target);
    const quint64 generation = ++m_generation;
    const qint64 trackId = m_track.id;
    QPointer<TrackListRatingCell> self(this);
    LibraryModel* model = &m_model;
    m_scheduler.post(
        [self, model, generation, trackId, target] {
            if (!self || self->m_generation != generation)
                return;
            model->setTrackRating(trackId, target == 0 ? std::nullopt : std::optional<int>(target));
            if (self && self->m_generation == generation) {
                self->m_pending.reset();
                self->follow();
            }
        },
        0, &m_model);
}

QString TrackListRatingCell::accessibleName() const
{
    if (m_displayed < 1)
        return QStringLiteral("Unrated");
    return QStringLiteral("Rating %1 of 5").arg(m_displayed);
}

QString TrackListRatingCell::starAccessibleName(int star)
{
    return QStringLiteral("Rate %1 star%2").arg(star).arg(star == 1 ? QString() : QStringLiteral("s"));
}

// Returns whether the hit landed on a control, so the caller can treat a false as a click on the
// row itself.
bool pressTrackListCell(const TrackListCellHit& hit, TrackListFavouriteCell& heart, TrackListRatingCell& stars)
{
    switch (hit.kind) {
    case TrackListCellHit::Kind::heart: heart.press(); return true;
    case TrackListCellHit::Kind::star: stars.press(hit.star); return true;
    case TrackListCellHit::Kind::none: break;
    }
    return false;
}

} // namespace kavro
