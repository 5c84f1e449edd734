// The large album cover of browse panels (the album grid's inline panel first): a square with 6 pt
// corners, the soft lift shadow around it, and a play button that shows while the pointer hovers
// the cover and plays the tracks the host hands in (nothing when it has none). The image loads in
// the same tiers, from the same loader and memory cache and under the same scroll gate as every
// album thumb, and follows artwork revisions while on screen. With browse artwork switched off for
// the process the cover is the plain placeholder and loads nothing. Main thread.
#pragma once

#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

#include <functional>
#include <memory>
#include <optional>
#include <QWidget>

namespace kavro {

class AlbumArtworkThumb;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class Scheduler;

class BrowsePanelAlbumArtwork final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 6;

    struct Inputs {
        AlbumSummary album;
        QList<Track> tracks;
        double artSize = 120;
        double playButtonDiameter = 52;
        bool showsLiftChrome = true;
    };
    using PlayTracks = std::function<void(const QList<Track>&)>;

    // Without a loader (or with browse artwork off) the cover is the placeholder and loads nothing.
    BrowsePanelAlbumArtwork(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment, Scheduler& scheduler,
                            PlayTracks play, Inputs inputs, QWidget* parent = nullptr);
    ~BrowsePanelAlbumArtwork() override;

    const Inputs& inputs() const noexcept { return m_inputs; }
    // The tracks the play button plays; the cover itself stays.
    void setTracks(const QList<Track>& tracks) { m_inputs.tracks = tracks; }
    void setTokens(const ThemeTokens& tokens);
    // The side of the widget: the cover plus the room its shadow needs.
    static double outerMargin(bool liftChrome);
    // Puts the cover at COVER (the parent's coordinates) with as much of its shadow's room as lies
    // inside BOUNDS: the parent cuts the shadow at its edge anyway, and the widget stays inside it.
    void placeCover(const QRectF& cover, const QRect& bounds);

    ArtworkHoverPlayOverlay& cover() const noexcept { return *m_cover; }
    // The loading thumb; null for the placeholder-only cover.
    AlbumArtworkThumb* thumb() const noexcept { return m_thumb.get(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void play();
    QRectF coverRect() const;

    Inputs m_inputs;
    PlayTracks m_play;
    ThemeTokens m_tokens;
    std::unique_ptr<AlbumArtworkThumb> m_thumb;
    ArtworkHoverPlayOverlay* m_cover;
    // The cover's corner inside the widget once placed by placeCover; the full margin before.
    std::optional<QPointF> m_coverOrigin;
};

} // namespace kavro
