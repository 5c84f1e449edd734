// The now-playing bar: the playing track's artwork, title and artist, the transport, the position
// row with its times and the volume control, laid out for the bar's own width. One widget whose
// resizeEvent places four layers from BarLayoutMetrics; it reads the engine through its change
// signals and keeps only the scrub position and the drag state. Main thread.
#pragma once

#include "KavroApp/NowPlayingBar/BarLayoutMetrics.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/Track.h"
#include "Playback/NowPlaying/NowPlayingHiFiStats.h"

#include <functional>
#include <memory>
#include <optional>
#include <QPointer>
#include <QWidget>

class QAbstractButton;

namespace kavro {

class BarDetailsColumn;
class BarScrubberRow;
class BarSymbolButton;
struct BarTransportButtons;
class BarVolumeControl;
class BrowseEnvironment;
class PlaybackExtrasPanelSession;
class NowPlayingBeatTempoReadout;
class NowPlayingFormatReadout;
class QueuePanelSession;
class PlainLinearTrackBar;
class TrackArtworkThumb;

// The artwork's menu for a track: "View Large Artwork", a divider, then the track's own menu against
// the engine's queue, with rating controls. Shared by the bar's layouts.
QList<TrackListMenuItem> nowPlayingArtworkContextMenu(BrowseEnvironment& environment, const Track& track);

class NowPlayingBar final : public QWidget {
    Q_OBJECT
public:
    // Docked: a full-width strip with a hairline, indented 12 at its leading edge. Floating: a rounded card.
    enum class Frame { docked, floating };
    static constexpr int barHeight = 84; // the 64 band padded 10 above and below

    NowPlayingBar(BrowseEnvironment& environment, Frame frame, QWidget* parent = nullptr);
    ~NowPlayingBar() override;

    // A track is loaded, or the style preview's sample stands in for one: the controls are live.
    bool chromeActive() const;
    // The bar shown by the style preview: with nothing playing it shows sample content (92 s of a
    // 214 s "Sample Track", the sample readouts and artwork); a playing track shows as itself.
    void setStylePreview(bool isStylePreview);
    bool isStylePreview() const noexcept { return m_isStylePreview; }
    bool showsStylePreviewSample() const;
    static constexpr double previewSampleElapsed = 92;
    static constexpr double previewSampleDuration = 214;
    // The width the layout is computed for: the bar's own, less its leading indent; 1500 until measured.
    double windowWidth() const noexcept { return m_windowWidth; }
    BarLayoutMetrics barLayout() const { return BarLayoutMetrics::forWidth(m_windowWidth); }
    // The transport's leading edge in the band (x = 0 at the artwork), none until laid out.
    std::optional<double> transportLeading() const noexcept { return m_transportLeading; }
    double scrubPosition() const noexcept { return m_scrubPosition; }
    bool isScrubbing() const noexcept { return m_isScrubbing; }
    // The elapsed label's time: the dragged position while scrubbing, else the engine's.
    double scrubTime() const;
    // The engine's scrub duration, unclamped (the range is 0 ... max(duration, 1)).
    double duration() const;
    QString elapsedText() const;
    QString durationText() const;
    // Mutes, or unmutes to 20 % (the level before muting is not remembered).
    void toggleVolumeViaSpeakerIcon();

    // The speaker symbol for a volume.
    static QString speakerSymbol(float volume);

    // The title and artist links open these when set; the album is the browse-aligned one.
    std::function<void(const ArtworkKey& album)> openAlbumDetail;
    std::function<void(const QString& artist)> openArtistDetail;

    // The artwork's menu for the current track: "View Large Artwork", then the track's own menu
    // against the engine's queue. Empty without a track.
    QList<TrackListMenuItem> artworkMenuItems() const;
    // The artwork and the title open the album the browse grid shows the track's artwork under.
    void openCurrentAlbum();

    // A band is open above the bar: its divider stands for the bar's hairline.
    void setBandAbove(bool bandAbove);
    QueuePanelSession& queuePanel() const;
    PlaybackExtrasPanelSession& extrasPanel() const;

    // The pieces, for hosts and checks that drive them.
    QAbstractButton* playPauseButton() const;
    QAbstractButton* artworkButton() const { return m_artwork; }
    NowPlayingFormatReadout* formatReadout() const { return m_formatReadout; }
    PlainLinearTrackBar* positionBar() const;
    PlainLinearTrackBar* volumeBar() const;
    QAbstractButton* speakerButton() const;
    // In bar coordinates.
    QRect detailsColumnGeometry() const;
    QRect transportGeometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class BarScrubberRow;
    friend class BarVolumeControl;

    void buildControls();
    void layoutBand();
    void refreshTrack();
    void refreshTime();
    void refreshControls();
    BarTransportButtons transportButtons() const;
    void refreshTempoReadout();
    void refreshVolume();
    void refreshTheme();
    void positionEditingChanged(bool editing);
    QPointF bandOrigin() const;

    BrowseEnvironment& m_environment;
    const Frame m_frame;
    // Stand-ins for hosts that hand no sessions over (tools, tests).
    std::unique_ptr<QueuePanelSession> m_ownQueuePanel;
    std::unique_ptr<PlaybackExtrasPanelSession> m_ownExtrasPanel;

    bool m_isStylePreview = false;
    bool m_bandAbove = false;
    double m_windowWidth = 1500;
    std::optional<double> m_transportLeading;
    double m_scrubPosition = 0;
    bool m_isScrubbing = false;
    std::optional<qint64> m_trackId;
    // The track a drag began on: a release after a track change seeks nothing.
    std::optional<qint64> m_dragTrackId;

    QAbstractButton* m_artwork = nullptr;
    QPointer<TrackArtworkThumb> m_thumb;
    std::optional<qint64> m_thumbTrackId;
    BarDetailsColumn* m_details = nullptr;
    BarSymbolButton* m_options = nullptr;
    BarSymbolButton* m_shuffle = nullptr;
    BarSymbolButton* m_previous = nullptr;
    BarSymbolButton* m_playPause = nullptr;
    BarSymbolButton* m_next = nullptr;
    BarSymbolButton* m_repeat = nullptr;
    BarSymbolButton* m_queue = nullptr;
    QWidget* m_tempoSlot = nullptr;
    NowPlayingBeatTempoReadout* m_tempoReadout = nullptr;
    NowPlayingHiFiStats m_hiFiStats;
    QWidget* m_formatSlot = nullptr;
    NowPlayingFormatReadout* m_formatReadout = nullptr;
    BarScrubberRow* m_scrubberRow = nullptr;
    BarVolumeControl* m_volume = nullptr;
    QRect m_transportRect;
};

} // namespace kavro
