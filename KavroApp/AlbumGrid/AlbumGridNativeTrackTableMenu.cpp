/*
 * Holds one model and engine pair for the whole process, written by an installer widget when it is
 * shown and read when a menu is built. Building a menu turns that pair, a track and its context
 * into items; opening one adds only the popup on top of that. An installer therefore has to be
 * shown first, otherwise both calls come back empty-handed. With several installers, the one shown
 * last supplies the services.
 */
#include "KavroApp/AlbumGrid/AlbumGridNativeTrackTableMenu.h"

#include <QMenu>

#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {
QPointer<LibraryModel>& installedModel()
{
    // Created on first use and shared by all callers. It reads null once the model is destroyed,
    // so no uninstall step is needed.
    static QPointer<LibraryModel> model;
    return model;
}
QPointer<PlaybackEngine>& installedPlayback()
{
    static QPointer<PlaybackEngine> playback;
    return playback;
}
} // namespace

LibraryModel* AlbumGridNativeTrackMenuServices::model()
{
    return installedModel().data();
}

PlaybackEngine* AlbumGridNativeTrackMenuServices::playback()
{
    return installedPlayback().data();
}

void AlbumGridNativeTrackMenuServices::install(LibraryModel* model, PlaybackEngine* playback)
{
    installedModel() = model;
    installedPlayback() = playback;
}

AlbumGridNativeTrackMenuServicesInstaller::AlbumGridNativeTrackMenuServicesInstaller(LibraryModel& model, PlaybackEngine& playback,
                                                                                     QWidget* parent)
    : QWidget(parent), m_model(&model), m_playback(&playback)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AlbumGridNativeTrackMenuServicesInstaller::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The members are guarded as well: showing the widget after its model has died installs null,
    // and the menu then has no items.
    AlbumGridNativeTrackMenuServices::install(m_model.data(), m_playback.data());
}

std::optional<QList<TrackListMenuItem>> AlbumGridNativeTrackMenuBuilder::items(const Track& track, const TrackPlaybackContext& context)
{
    LibraryModel* model = AlbumGridNativeTrackMenuServices::model();
    PlaybackEngine* playback = AlbumGridNativeTrackMenuServices::playback();
    if (!model || !playback)
        return std::nullopt;
    TrackContextMenu::Inputs inputs;
    inputs.track = track;
    inputs.context = context;
    inputs.showRatingControls = true;
    QList<TrackListMenuItem> list = TrackContextMenu::items(*model, playback, inputs);
    // The menu may stay open while the flag changes elsewhere: the item toggles what holds when it
    // is chosen, not what held when it was built.
    for (TrackListMenuItem& item : list)
        if (item.kind == TrackListMenuItem::Kind::action
            && (item.title == u"Add to Favourites" || item.title == u"Remove from Favourites")) {
            // The action may run after the model is gone, so it captures a guarded pointer and the
            // id by value; choosing the item then does nothing. The titles are matched as exact
            // text: an item titled differently keeps the action it was built with.
            QPointer<LibraryModel> guarded(model);
            item.action = [guarded, id = track.id] {
                if (guarded)
                    guarded->setFavourite(id, !guarded->favouriteTrackIds().contains(id));
            };
        }
    return list;
}

QMenu* AlbumGridNativeTrackMenuBuilder::popup(const Track& track, const TrackPlaybackContext& context, QWidget* parent,
                                              const QPoint& globalPos)
{
    const std::optional<QList<TrackListMenuItem>> list = items(track, context);
    if (!list)
        return nullptr;
    return popupTrackListMenu(*list, parent, globalPos);
}

} // namespace kavro
