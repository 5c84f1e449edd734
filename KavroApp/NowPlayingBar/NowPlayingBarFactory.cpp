#include "KavroApp/NowPlayingBar/NowPlayingBarFactory.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBar.h"
#include "KavroApp/NowPlayingBar/NowPlayingCompactBar.h"

namespace kavro {

QWidget* NowPlayingBarFactory::make(BrowseEnvironment& environment, Placement placement, QWidget* parent)
{
    if (placement == Placement::floating)
        return new NowPlayingCompactBar(environment, parent);
    auto* bar = new NowPlayingBar(environment, NowPlayingBar::Frame::docked, parent);
    LibraryModel& model = environment.model();
    bar->openAlbumDetail = [&model](const QString& artist, const QString& album) { model.openAlbumDetail(artist, album); };
    bar->openArtistDetail = [&model](const QString& artist) { model.openArtistDetail(artist); };
    return bar;
}

} // namespace kavro
