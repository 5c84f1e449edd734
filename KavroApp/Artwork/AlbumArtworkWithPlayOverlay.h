// An album's cover with the hover play button (plays the album: the given tracks, else the model's
// resolution of them), the heart that adds or removes the album from the favourite albums, and the
// corner scrim. Entering may start the model's prefetch of the album's tracks. Main thread.
#pragma once

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "LibraryCore/Model/Track.h"

#include <functional>
#include <optional>

namespace kavro {

class LibraryModel;
class PlaybackEngine;

class AlbumArtworkWithPlayOverlay final : public ArtworkHoverPlayOverlay {
    Q_OBJECT
public:
    struct Inputs {
        AlbumSummary album;
        double cornerRadius = 8;
        AlbumArtworkDisplayTier displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        double displaySize = 0;
        std::optional<QList<Track>> tracks;
        Qt::Alignment playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
        double playButtonDiameter = 44;
        bool showsCornerScrim = true;
        std::function<void()> onArtworkTap;
        bool prefetchOnHover = false;
    };
    // Starts playing the album's tracks (the engine's playAlbumTracks from the first, authored order).
    using PlayTracks = std::function<void(const QList<Track>&)>;
    static PlayTracks enginePlayer(PlaybackEngine& playback);

    AlbumArtworkWithPlayOverlay(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, LibraryModel& model,
                                PlayTracks play, Scheduler& scheduler, Inputs inputs, QWidget* parent = nullptr);
    ~AlbumArtworkWithPlayOverlay() override;

    const Inputs& inputs() const noexcept { return m_inputs; }
    AlbumArtworkThumb& artworkThumbLayer() noexcept { return m_thumb; }
    ArtworkHoverFavouriteButton& favouriteButton() noexcept { return *favouriteButtonWidget(); }
    bool isFavouriteButtonShown() const;
    void playAlbum();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    LibraryModel& m_model;
    PlayTracks m_play;
    Inputs m_inputs;
    AlbumArtworkThumb m_thumb;
};

} // namespace kavro
