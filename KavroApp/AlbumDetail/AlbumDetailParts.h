// The album page's own small widgets: the cover (a placeholder until the page allows the artwork,
// then the album's artwork with its hover play button) and the one row of the artist's other
// albums. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QPointer>

#include "KavroApp/Artwork/AlbumArtworkWithPlayOverlay.h"
#include <QWidget>

#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class AlbumArtworkThumb;
class AlbumArtworkWithPlayOverlay;
class BrowseEnvironment;
class Scheduler;

class AlbumDetailCover final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCornerRadius = 8;

    AlbumDetailCover(BrowseEnvironment* environment, Scheduler& scheduler, QWidget* parent = nullptr);

    void setEdge(double edge);
    double edge() const noexcept { return m_edge; }
    // False: the plain placeholder, no artwork, no controls. True: the artwork playing the queue.
    void setShowsArtwork(bool shows, const AlbumSummary& album, const QList<Track>& playbackQueue);
    bool showsArtwork() const { return m_artwork != nullptr; }
    AlbumArtworkWithPlayOverlay* artwork() const { return m_artwork; }
    void setTokens(const ThemeTokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BrowseEnvironment* m_environment;
    Scheduler& m_scheduler;
    double m_edge = 288;
    ThemeTokens m_tokens;
    QPointer<AlbumArtworkWithPlayOverlay> m_artwork;
    QString m_albumKey;
};

// One row of album covers with their titles; a click on either opens that album.
class AlbumDetailMoreByRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumTile = 128;
    static constexpr double kMaximumTile = 164;
    static constexpr double kSpacing = 14;
    static constexpr double kCaptionHeight = 66;

    AlbumDetailMoreByRow(BrowseEnvironment* environment, QWidget* parent = nullptr);
    ~AlbumDetailMoreByRow() override;

    // How many tiles fit and their size, for a width.
    static int columns(double availableWidth);
    static double tileSize(double availableWidth);

    void setAlbums(const QList<AlbumSummary>& albums, double availableWidth);
    void setTokens(const ThemeTokens& tokens);
    int shownCount() const { return int(m_thumbs.size()); }
    QRectF tileRect(int index) const;
    std::function<void(const AlbumSummary&)> onOpenAlbum;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseEnvironment* m_environment;
    QList<AlbumSummary> m_albums;
    QList<AlbumArtworkThumb*> m_thumbs;
    double m_tile = kMinimumTile;
    ThemeTokens m_tokens;
};

} // namespace kavro
