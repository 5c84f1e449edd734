// The per-track shared favourite and rating state every heart and star cell of a track shows. The
// model makes one of each per track id and keeps it; writing an equal value notifies nobody.
// Main thread.
#pragma once

#include <optional>
#include <QObject>

namespace kavro {

class TrackFavouriteFlag final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool isFavourite() const noexcept { return m_isFavourite; }
    void setIsFavourite(bool value)
    {
        if (value == m_isFavourite)
            return;
        m_isFavourite = value;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    bool m_isFavourite = false;
};

class TrackRatingFlag final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // 1 to 5; absent means unrated.
    std::optional<int> rating() const noexcept { return m_rating; }
    void setRating(std::optional<int> value)
    {
        if (value == m_rating)
            return;
        m_rating = value;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    std::optional<int> m_rating;
};

} // namespace kavro
