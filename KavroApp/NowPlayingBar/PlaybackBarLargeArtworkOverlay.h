// One track's artwork shown large in a card over the dimmed main window, with the track's facts
// and links to its artist and album. Shown by the root view while the model's large-artwork track
// is set; every close and every navigation ends in onDismiss, the host clears the track. Behind the
// card's content lies a wash of the artwork: a blurred copy (made once per album artwork on the
// pool and kept) and a tint in the artwork's accent (found off the main thread). Main thread.
#pragma once

#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroApp/Theme/CardOverlay.h"
#include "KavroTheme/ColorScheme.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

#include <memory>
#include <optional>
#include <QImage>
#include <QPointer>

class QLabel;

namespace kavro {

class AlbumArtworkThumb;
class BarSymbolButton;
class BrowseEnvironment;
class LargeArtworkCard;

class PlaybackBarLargeArtworkOverlay final : public CardOverlay {
    Q_OBJECT
public:
    static constexpr int cardWidth = 432;
    static constexpr int artworkSide = 400;
    // Where the whole card would not fit at full size the artwork shrinks first, down to this side;
    // then the title gives up lines (three to one, the last ending in "…"); then the artwork shrinks
    // on, down to the smallest side.
    static constexpr int minimumArtworkSide = 96;
    static constexpr int smallestArtworkSide = 32;
    static constexpr int titleLines = 3;
    // The free space the card keeps to the overlay's edges.
    static constexpr int cardMargin = 16;

    PlaybackBarLargeArtworkOverlay(BrowseEnvironment& environment, const Track& track, QWidget* parent);
    ~PlaybackBarLargeArtworkOverlay() override;

    const Track& track() const noexcept { return m_track; }
    // Another track in place: the accent stays until the new track's is found.
    void setTrack(const Track& track);

    // Year, then the trimmed genre, joined by " · "; none when both are missing or blank.
    static std::optional<QString> trackMetadataLine(const Track& track);
    // The album the track's artwork is stored under (the model's trackArtworkKey: a compilation's
    // headliner, not the performer).
    AlbumSummary artworkSummary() const;
    // The listed album of that key, else that album.
    AlbumSummary overlayAlbumSummary() const;

    const std::optional<QColor>& artStageAccent() const noexcept { return m_accent; }
    const QImage& blurredArtwork() const noexcept { return m_blur; }
    // The album line and the facts line as shown (the facts line hidden when there is none).
    QString albumLineText() const;
    QLabel* factsLabel() const { return m_facts; }
    ClampedTextLabel* titleLabel() const { return m_title; }
    // The artwork's side now: 400 where the card fits, else as much smaller as its text and buttons need.
    int artSide() const noexcept { return m_artSide; }

Q_SIGNALS:
    // The accent task stored its result (a colour or none).
    void accentSettled();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    friend class LargeArtworkCard;
    // Sizes the artwork and the title's lines so the whole card fits the overlay, then centres the card.
    void fitCard();
    void setArtSide(int side);
    void refreshContent();
    void refreshTheme();
    void refreshAccent();
    void refreshBlur();
    void goToArtist();
    void goToAlbum();
    bool dark() const;

    BrowseEnvironment& m_environment;
    Track m_track;
    std::optional<QColor> m_accent;
    QString m_accentKey;
    quint64 m_accentGeneration = 0;
    QImage m_blur;
    QString m_blurKey;
    std::unique_ptr<AlbumArtworkThumb> m_thumb;
    LargeArtworkCard* m_cardWidget = nullptr;
    int m_artSide = artworkSide;
    QLabel* m_heading = nullptr;
    ClampedTextLabel* m_title = nullptr;
    QLabel* m_facts = nullptr;
    class CardTextLink* m_artist = nullptr;
    class CardTextLink* m_album = nullptr;
    class CardActionButton* m_openAlbum = nullptr;
    QWidget* m_openArtist = nullptr;
    BarSymbolButton* m_close = nullptr;
};

} // namespace kavro
