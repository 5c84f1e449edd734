#include "KavroApp/NowPlayingBar/NowPlayingBarFactory.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarStack.h"

namespace kavro {

QWidget* NowPlayingBarFactory::make(BrowseEnvironment& environment, Placement placement, QWidget* parent)
{
    // The floating slot holds the compact bar. The bands above the bar share one session per
    // window: the docked host keeps it in step.
    auto* stack = new NowPlayingBarStack(
        environment, placement == Placement::floating ? NowPlayingBar::Frame::floating : NowPlayingBar::Frame::docked,
        placement == Placement::docked, parent);
    NowPlayingBar* bar = stack->bar();
    if (!bar)
        return stack;
    LibraryModel& model = environment.model();
    bar->openAlbumDetail = [&model](const ArtworkKey& album) { model.openAlbumDetail(album); };
    bar->openArtistDetail = [&model](const QString& artist) { model.openArtistDetail(artist); };
    return stack;
}

} // namespace kavro
