// The track menu of the album panel's table-drawn track list. The table's rows are painted by a
// delegate and cannot reach the browse environment, so the model and the engine reach the menu
// through two guarded pointers that a zero-size installer widget, shown behind the list, fills.
// Main thread.
#pragma once

#include <optional>
#include <QPointer>
#include <QWidget>

#include "KavroApp/TrackList/TrackContextMenu.h"

class QMenu;

namespace kavro {

class LibraryModel;
class PlaybackEngine;

// The services the menu reaches; they empty themselves when the model or the engine goes away.
namespace AlbumGridNativeTrackMenuServices {
LibraryModel* model();
PlaybackEngine* playback();
void install(LibraryModel* model, PlaybackEngine* playback);
} // namespace AlbumGridNativeTrackMenuServices

// Zero-size and never painted; each time it is shown it installs its model and engine.
class AlbumGridNativeTrackMenuServicesInstaller final : public QWidget {
    Q_OBJECT
public:
    AlbumGridNativeTrackMenuServicesInstaller(LibraryModel& model, PlaybackEngine& playback, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {0, 0}; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPointer<LibraryModel> m_model;
    QPointer<PlaybackEngine> m_playback;
};

namespace AlbumGridNativeTrackMenuBuilder {
// The items for a track played from a context; none while either service is missing. Built afresh
// for each opening, so the favourite title and the playlists are those of that moment.
std::optional<QList<TrackListMenuItem>> items(const Track& track, const TrackPlaybackContext& context);
// The menu opened at a screen point (it deletes itself when closed); null when items gives none.
QMenu* popup(const Track& track, const TrackPlaybackContext& context, QWidget* parent, const QPoint& globalPos);
} // namespace AlbumGridNativeTrackMenuBuilder

} // namespace kavro
