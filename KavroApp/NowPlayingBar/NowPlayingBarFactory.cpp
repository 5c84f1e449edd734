#include "KavroApp/NowPlayingBar/NowPlayingBarFactory.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"

namespace kavro {

QWidget* NowPlayingBarFactory::make(BrowseEnvironment& environment, Placement placement, QWidget* parent)
{
    // The compact layouts are not built yet: the floating slot shows the standard bar as a card.
    auto* bar = new NowPlayingBar(environment,
                                  placement == Placement::floating ? NowPlayingBar::Frame::floating : NowPlayingBar::Frame::docked,
                                  parent);
    LibraryModel& model = environment.model();
    bar->openAlbumDetail = [&model](const QString& artist, const QString& album) { model.openAlbumDetail(artist, album); };
    bar->openArtistDetail = [&model](const QString& artist) { model.openArtistDetail(artist); };
    return bar;
}

} // namespace kavro
