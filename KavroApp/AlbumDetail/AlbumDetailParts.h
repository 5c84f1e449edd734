// The album page's own small widget: the cover (a placeholder until the page allows the artwork,
// then the album's artwork with its hover play button). Main thread.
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

} // namespace kavro
