// A browse surface's link to the dock menu's play offer: while the surface is the active one, each
// publish() stores its play and shuffle with their subject as the offer; when it becomes inactive
// or goes away it clears the offer, but only one it still owns, so an inactive surface never wipes
// another's. Owned by the surface; main thread.
#pragma once

#include "KavroApp/Browse/BrowseDockPlayback.h"

#include <functional>
#include <QString>

namespace kavro {

class BrowseDockPlaybackSync {
public:
    // `owner` names the surface ("albums", "genres", ...) for diagnostics; ownership of the offer
    // goes by this object, so two windows showing the same section stay apart.
    explicit BrowseDockPlaybackSync(QString owner);
    ~BrowseDockPlaybackSync();
    BrowseDockPlaybackSync(const BrowseDockPlaybackSync&) = delete;
    BrowseDockPlaybackSync& operator=(const BrowseDockPlaybackSync&) = delete;

    const QString& owner() const noexcept { return m_owner; }
    // Whether the dock menu's offer is this surface's.
    bool ownsOffer() const;

    // Call on every change of the surface's state (its repaint or layout pass).
    void publish(bool isActive, bool canPlay, const QString& subject, std::function<void()> play,
                 std::function<void()> shuffle);
    // The surface left the screen: clear the offer if it is still this one's.
    void withdraw();

private:
    QString m_owner;
};

} // namespace kavro
