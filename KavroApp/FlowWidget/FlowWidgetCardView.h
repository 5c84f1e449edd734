// The floating widget's card: artwork, title and artist, a seek bar between the elapsed time and
// the length, previous / play-pause / next, and a volume bar between mute and full volume, with a
// settings button in the top-right corner. Behind it a wash of the album artwork under a scrim of
// the theme's surface. It keeps only the seek bar's scrub state; every other value is the engine's
// and every action an engine call (or onOpenSettings). Main thread.
//
// The wash takes only what the artwork cache holds in memory (the full image, else its ≤ 128 px
// preview); when neither is there a full decode runs on the artwork pool and the card repaints
// when it comes back.
#pragma once

#include "LibraryCore/Model/Track.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace kavro {

class ArtworkBrowseLoader;
class BarSymbolButton;
class BrowseEnvironment;
class PlainLinearTrackBar;
class TrackArtworkThumb;

class FlowWidgetCardView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double padding = 16;
    // Rows, gaps and padding besides the artwork: 16 + 12 + 44 + 10 + 22 + 6 + 44 + 6 + 22 + 16.
    static constexpr double fixedHeight = 198;
    static constexpr double minimumArtworkSide = 96;
    static constexpr double cornerRadius = 20;

    FlowWidgetCardView(BrowseEnvironment& environment, double width, QWidget* parent = nullptr);
    ~FlowWidgetCardView() override;

    static double artworkSide(double width) { return std::max(width - 2 * padding, minimumArtworkSide); }
    static QSizeF cardSize(double width) { return {width, artworkSide(width) + fixedHeight}; }
    // The trimmed title, or "Nothing playing"; the trimmed artist, or one space that keeps the line.
    static QString titleText(const std::optional<Track>& track);
    static QString artistText(const std::optional<Track>& track);

    std::function<void()> onOpenSettings;
    // The artwork access the wash reads; the environment's until set.
    void setArtworkLoader(ArtworkBrowseLoader& loader);

    double scrubPosition() const noexcept { return m_scrubPosition; }
    bool isScrubbing() const noexcept { return m_isScrubbing; }
    double displayedScrubTime() const;
    QString elapsedText() const;
    QString durationText() const;
    QString title() const;
    QString artist() const;

    PlainLinearTrackBar* seekBar() const { return m_seek; }
    PlainLinearTrackBar* volumeBar() const { return m_volume; }
    BarSymbolButton* button(const QString& name) const;
    // The rows' rectangles in the card, for the wheel and for checks.
    QRectF durationRowRect() const;
    QRectF volumeRowRect() const;
    // The wash image the card paints now (none while it is not in memory).
    const std::optional<QImage>& washImage() const noexcept { return m_washImage; }
    bool isWashDecodePending() const noexcept { return m_washPending; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void build();
    void refreshTrack();
    void refreshTime();
    void refreshControls();
    void paintTransport();
    void refreshTheme();
    void resolveWash();
    QString albumKey() const;

    BrowseEnvironment& m_environment;
    ArtworkBrowseLoader* m_loader = nullptr;
    const double m_width;
    double m_scrubPosition = 0;
    bool m_isScrubbing = false;
    std::optional<qint64> m_trackId;
    QPointer<TrackArtworkThumb> m_thumb;
    std::optional<QImage> m_washImage;
    QImage m_washBlurred; // the wash, blurred once per image
    QString m_washKey;
    bool m_washPending = false;
    quint64 m_washGeneration = 0;

    BarSymbolButton* m_settings = nullptr;
    BarSymbolButton* m_previous = nullptr;
    BarSymbolButton* m_playPause = nullptr;
    BarSymbolButton* m_next = nullptr;
    BarSymbolButton* m_mute = nullptr;
    BarSymbolButton* m_full = nullptr;
    PlainLinearTrackBar* m_seek = nullptr;
    PlainLinearTrackBar* m_volume = nullptr;
};

} // namespace kavro
