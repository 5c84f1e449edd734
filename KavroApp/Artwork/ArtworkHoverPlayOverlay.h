// Hover play controls over artwork: the hover state with its 150 ms delayed hide, the generic
// overlay widget that puts the play button (and on albums the heart) and the corner scrim over any
// painted artwork, and the track artwork with that overlay. A grid scroll start hides the controls
// at once, and while a grid scrolls entering the artwork shows nothing. Delays and fades run on the
// injected scheduler. Main thread.
#pragma once

#include "KavroApp/Artwork/ArtworkHoverFade.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroTheme/ThemeTokens.h"

#include <functional>
#include <memory>
#include <QWidget>

namespace kavro {

class ArtworkHoverFavouriteButton;
class ArtworkHoverPlayButton;
class Scheduler;

class ArtworkHoverState final : public QObject {
    Q_OBJECT
public:
    static constexpr double kHideDelaySeconds = 0.15;

    explicit ArtworkHoverState(Scheduler& scheduler, QObject* parent = nullptr);
    ~ArtworkHoverState() override;

    bool isArtworkHovered() const noexcept { return m_artworkHovered; }
    bool isPlayControlHovered() const noexcept { return m_playControlHovered; }
    bool isFavouriteControlHovered() const noexcept { return m_favouriteControlHovered; }
    bool showsPlayControl() const noexcept { return m_artworkHovered || m_playControlHovered; }
    bool showsFavouriteControl() const noexcept { return m_artworkHovered || m_favouriteControlHovered; }
    bool isAnyHovered() const noexcept { return m_artworkHovered || m_playControlHovered || m_favouriteControlHovered; }
    bool hasPendingHide() const noexcept { return bool(m_hideTask); }

    // Entering shows at once (cancelling a pending hide); leaving hides 150 ms later unless the play
    // control is hovered then. While a grid scrolls entering is ignored and leaving hides at once.
    void updateArtworkHover(bool hovering);
    void cancelPlayControlHideTask();
    void setPlayControlHovered(bool hovered);
    void setFavouriteControlHovered(bool hovered);

Q_SIGNALS:
    void changed();
    // The pointer entered the artwork and the controls show (not while a grid scrolls).
    void artworkEntered();

private:
    void resetForScrollStart();

    Scheduler& m_scheduler;
    bool m_artworkHovered = false;
    bool m_playControlHovered = false;
    bool m_favouriteControlHovered = false;
    std::shared_ptr<bool> m_hideTask; // holds "cancelled"; set while a hide waits
};

class ArtworkHoverPlayOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFadeSeconds = 0.2;
    static constexpr double kControlPadding = 8;
    static constexpr double kScrimExtentFraction = 0.54;
    static constexpr double kScrimPeakOpacity = 0.5;

    struct Options {
        double playButtonDiameter = 44;
        Qt::Alignment playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
        bool showsCornerScrim = true;
        bool animatesPlayOverlay = true;
    };
    // Paints the artwork into the overlay's rect; empty where the host paints the artwork beneath.
    using ArtworkPainter = std::function<void(QPainter&, const QRectF&)>;

    // Where a control of this diameter sits in bounds: at the alignment, 8 points in from every
    // edge unless the play button is centred (then 0).
    static QRectF controlRect(const QRectF& bounds, double diameter, Qt::Alignment alignment, Qt::Alignment playAlignment);

    ArtworkHoverPlayOverlay(Scheduler& scheduler, Options options, std::function<void()> onPlay, ArtworkPainter artwork,
                            QWidget* parent = nullptr);
    ~ArtworkHoverPlayOverlay() override;

    const Options& options() const noexcept { return m_options; }
    ArtworkHoverState& hoverState() noexcept { return *m_hover; }
    bool showsHoverCornerScrim() const { return m_options.showsCornerScrim && m_hover->isAnyHovered(); }
    ArtworkHoverPlayButton& playButton() noexcept { return *m_playButton; }
    // Whether the play button is on screen (also while it fades out), and its current fade.
    bool isPlayButtonShown() const;
    double playControlOpacity() const;
    double cornerScrimOpacity() const;
    void setTokens(const ThemeTokens& tokens);
    // A single click on the artwork (not on a control) runs it; without one the click goes to the parent.
    void setOnArtworkTap(std::function<void()> onArtworkTap) { m_onArtworkTap = std::move(onArtworkTap); }

protected:
    // The heart of the album view; shown while the artwork or the heart is hovered.
    void addFavouriteButton(ArtworkHoverFavouriteButton* button);
    ArtworkHoverFavouriteButton* favouriteButtonWidget() const noexcept { return m_favouriteButton; }
    void setArtworkPainter(ArtworkPainter artwork)
    {
        m_artwork = std::move(artwork);
        update();
    }
    Scheduler& scheduler() const noexcept { return m_scheduler; }
    const ThemeTokens& tokens() const noexcept { return m_tokens; }

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void sync();
    bool applyFades(); // pushes the fade values to the controls; true while one still moves
    void placeControls();

    Scheduler& m_scheduler;
    Options m_options;
    ArtworkPainter m_artwork;
    std::function<void()> m_onArtworkTap;
    ThemeTokens m_tokens;
    ArtworkHoverState* m_hover;                            // child
    ArtworkHoverPlayButton* m_playButton;                  // child
    ArtworkHoverFavouriteButton* m_favouriteButton = nullptr; // child
    ArtworkHoverFade m_playFade{kFadeSeconds};
    ArtworkHoverFade m_favouriteFade{kFadeSeconds};
    ArtworkHoverFade m_scrimFade{kFadeSeconds};
    ArtworkHoverFrameTicker m_ticker;
    bool m_tapArmed = false;
};

// A track's artwork (rounded to the corner radius) under the hover play overlay.
class TrackArtworkWithPlayOverlay final : public ArtworkHoverPlayOverlay {
    Q_OBJECT
public:
    // paintsArtwork false: the host paints this thumbnail beneath (painted rows do), the overlay
    // draws only the scrim and the button.
    TrackArtworkWithPlayOverlay(std::unique_ptr<TrackArtworkThumb> artworkThumbLayer, Scheduler& scheduler, Options options,
                                std::function<void()> onPlay, bool paintsArtwork = true, QWidget* parent = nullptr);
    ~TrackArtworkWithPlayOverlay() override;

    TrackArtworkThumb& artworkThumbLayer() noexcept { return *m_thumb; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<TrackArtworkThumb> m_thumb;
};

} // namespace kavro
