// The heart and five-star cells of a track row: a press changes what the cell shows at once and
// hands the value to the model one scheduler turn later; of several presses before the hand-over
// only the last is handed over. While no press is pending the cell follows the track's shared
// flag, so a failed rating write or a change made elsewhere shows. Painted by the row; main thread.
#pragma once

#include <optional>
#include <QMetaObject>
#include <QObject>

#include "LibraryCore/Model/Track.h"

namespace kavro {

class LibraryModel;
class Scheduler;

// Where a press in a row lands: its heart, one of its five stars, or neither.
struct TrackListCellHit {
    enum class Kind { none, heart, star };
    Kind kind = Kind::none;
    int star = 0; // 1 to 5 when kind is star
    friend bool operator==(const TrackListCellHit&, const TrackListCellHit&) = default;
};

class TrackListFavouriteCell final : public QObject {
    Q_OBJECT
public:
    TrackListFavouriteCell(LibraryModel& model, Scheduler& scheduler, QObject* parent = nullptr);

    // A new track id drops a pending press (it still lands on its own track) and seeds at once.
    void setTrack(const Track& track);
    void appear();                      // seeds unless seeded
    void setRowHovered(bool hovered);   // hovering seeds unless seeded
    void press();                       // toggles
    bool displayedFavourite() const noexcept { return m_displayed; }
    bool isPending() const noexcept { return m_pending.has_value(); }
    // With animatesVisibility: shown (and clickable) only for favourites or a hovered row.
    static bool isVisible(bool displayed, bool rowHovered, bool animatesVisibility)
    {
        return !animatesVisibility || displayed || rowHovered;
    }
    QString accessibleName() const;

Q_SIGNALS:
    void displayChanged();

private:
    void seed(bool force);
    void show(bool value);
    void follow();

    LibraryModel& m_model;
    Scheduler& m_scheduler;
    Track m_track;
    bool m_hasTrack = false;
    bool m_displayed = false;
    bool m_didSeed = false;
    quint64 m_generation = 0;
    std::optional<bool> m_pending;
    QMetaObject::Connection m_flagConnection;
};

class TrackListRatingCell final : public QObject {
    Q_OBJECT
public:
    static constexpr double starSide = 14;
    static constexpr double width = 70;

    TrackListRatingCell(LibraryModel& model, Scheduler& scheduler, QObject* parent = nullptr);

    void setTrack(const Track& track);
    void appear();
    void setRowHovered(bool hovered);
    // Star 1 to 5; pressing the star of the current rating clears it.
    void press(int star);
    int displayedRating() const noexcept { return m_displayed; }
    bool isPending() const noexcept { return m_pending.has_value(); }
    QString accessibleName() const; // "Unrated" or "Rating 3 of 5"
    static QString starAccessibleName(int star); // "Rate 1 star", "Rate 2 stars"

Q_SIGNALS:
    void displayChanged();

private:
    void seed(bool force);
    void show(int value);
    void follow();

    LibraryModel& m_model;
    Scheduler& m_scheduler;
    Track m_track;
    bool m_hasTrack = false;
    int m_displayed = 0;
    bool m_didSeed = false;
    quint64 m_generation = 0;
    std::optional<int> m_pending;
    QMetaObject::Connection m_flagConnection;
};

// Presses the cell the hit names; false when it names none.
bool pressTrackListCell(const TrackListCellHit& hit, TrackListFavouriteCell& heart, TrackListRatingCell& stars);

} // namespace kavro
