/*
 * Marks each published offer with this object's address and clears the shared offer only while
 * that mark is still there.
 */
#include "KavroApp/Browse/BrowseDockPlaybackSync.h"

namespace kavro {

BrowseDockPlaybackSync::BrowseDockPlaybackSync(QString owner) : m_owner(std::move(owner)) {}

// Without this the offer would keep a dangling owner and callbacks into a surface that is gone.
BrowseDockPlaybackSync::~BrowseDockPlaybackSync() { withdraw(); }

bool BrowseDockPlaybackSync::ownsOffer() const { return BrowseDockPlayback::current().owner == this; }

void BrowseDockPlaybackSync::publish(bool isActive, bool canPlay, const QString& subject, std::function<void()> play,
                                     std::function<void()> shuffle)
{
    if (!isActive) {
        withdraw();
        return;
    }
    BrowseDockPlayback::setOffer({this, subject, canPlay, std::move(play), std::move(shuffle)});
}

void BrowseDockPlaybackSync::withdraw()
{
    if (ownsOffer())
        BrowseDockPlayback::clear();
}

} // namespace kavro
