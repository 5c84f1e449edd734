#include "KavroApp/NowPlayingBar/NowPlayingBarFactory.h"

#include "KavroApp/NowPlayingBar/NowPlayingBar.h"

namespace kavro {

QWidget* NowPlayingBarFactory::make(BrowseEnvironment& environment, Placement placement, QWidget* parent)
{
    // The compact layouts are not built yet: the floating slot shows the standard bar as a card.
    return new NowPlayingBar(environment,
                             placement == Placement::floating ? NowPlayingBar::Frame::floating : NowPlayingBar::Frame::docked,
                             parent);
}

} // namespace kavro
