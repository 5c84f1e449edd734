// One tile of the Artists grid: the artist's round picture with the name under it on one line. The
// whole tile is one plain button that opens the artist; a right click opens the artist's menu, and
// while the pointer is over the circle a dark corner scrim shows on it. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/ArtistSummary.h"

namespace kavro {

class ArtistBrowseAvatar;
class BrowseEnvironment;
class LibraryModel;
class PlaybackEngine;

class ArtistGridCell final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double kAvatarToName = 6;

    // Without an environment (no window around it) the picture is a plain disc with the initial.
    ArtistGridCell(const ArtistSummary& artist, double avatarDiameter, std::function<void()> onTap,
                   LibraryModel& model, PlaybackEngine* playback, BrowseEnvironment* environment,
                   QWidget* parent = nullptr);

    // Height of the caption line: the headline font's line box, rounded up.
    static double captionLineHeight();
    // The tile's height for a diameter: avatar, gap, caption line.
    static double tileHeight(double avatarDiameter) { return avatarDiameter + kAvatarToName + captionLineHeight(); }

    const ArtistSummary& artist() const noexcept { return m_artist; }
    // A pooled tile taken for another artist: the picture reloads for it, the tap opens it.
    void setArtist(const ArtistSummary& artist, std::function<void()> onTap);
    double avatarDiameter() const noexcept { return m_diameter; }
    void setAvatarDiameter(double diameter);
    void setTokens(const ThemeTokens& tokens);
    bool isArtworkHovered() const noexcept { return m_artworkHovered; }
    // The name as painted: elided to the tile's width.
    QString displayedName() const;
    QWidget& avatar() const noexcept { return *m_avatar; }
    // The artist's picture; null for the plain disc.
    ArtistBrowseAvatar* browseAvatar() const noexcept { return m_browseAvatar; }

    ~ArtistGridCell() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    void setArtworkHovered(bool hovered);
    void placeChildren();

    ArtistSummary m_artist;
    std::function<void()> m_onTap;
    double m_diameter;
    LibraryModel& m_model;
    PlaybackEngine* m_playback;
    ThemeTokens m_tokens;
    QWidget* m_avatar;
    ArtistBrowseAvatar* m_browseAvatar = nullptr;
    QWidget* m_scrim = nullptr; // over the plain disc; the avatar has its own
    bool m_artworkHovered = false;
};

} // namespace kavro
