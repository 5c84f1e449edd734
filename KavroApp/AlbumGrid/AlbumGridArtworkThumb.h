// The cover of one album tile in the album grid, owned by the tile's cell and painted into the
// square the cell chooses. Loads in tiers: a synchronous seed from memory (the browse memory cache
// and the artwork cache's decoded images), the preview and the full image decoded on the artwork
// pool, and extraction from an audio file of the album when nothing is cached. Every tier is gated
// by the grid's load mode and scroll gate. After every await the work checks that it is still
// current (not cancelled, same album key) before it shows or stores anything, and it stores only
// under the key it started for; a change of album drops the old image at once. Main thread only;
// disk and database reads happen on the artwork pool.
#pragma once

#include "LibraryCore/Browse/AlbumSummary.h"

#include <functional>
#include <memory>
#include <optional>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <vector>

class QPainter;

namespace kavro {

class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
struct ThemeTokens;

class AlbumGridArtworkThumb final : public QObject {
    Q_OBJECT
public:
    static constexpr double kLoadDelaySeconds = 0.032;
    static constexpr double kScrollRetrySeconds = 0.090;

    // Without a loader the thumb shows the placeholder and loads nothing.
    AlbumGridArtworkThumb(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment, AlbumSummary album,
                          double cornerRadius, double displaySize, QObject* parent = nullptr);
    ~AlbumGridArtworkThumb() override;

    const AlbumSummary& album() const noexcept { return m_album; }
    // Another album key drops the image shown and restarts the load when appeared.
    void setAlbum(const AlbumSummary& album);
    void setDisplaySize(double displaySize) { m_displaySize = displaySize; }

    // Appearing seeds from memory at once and starts the load task; disappearing cancels it.
    void appear();
    void disappear();
    bool isAppeared() const noexcept { return m_appeared; }

    const QImage& image() const noexcept { return m_image; }
    // The surface's artwork environment the thumb follows (load mode, sharpen token, priority); may be null.
    const BrowseArtworkEnvironment* environment() const noexcept { return m_environment; }
    bool imageIsFullQuality() const noexcept { return m_imageIsFullQuality; }
    bool artworkLoadsDisabled() const;
    // "No artwork" while the placeholder shows; empty with an image.
    QString accessibleLabel() const;

    // The image filling rect (cropped, aspect kept) or the placeholder, clipped to the corner radius.
    void paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const;
    // Covers a frame scales smoothly in place before it drafts the rest.
    static constexpr size_t kCoversScaledInPlace = 4;
    // Drafts from this many on are made on the cover pool beside the main thread.
    static constexpr size_t kDraftsSharedFrom = 12;
    // Whether the next paint at this size must scale the cover first (a draft counts as scaled).
    bool needsCoverScaled(const QSizeF& size, qreal dpr) const;
    void scaleCover(const QSizeF& size, qreal dpr) const;
    // A few covers are scaled smoothly here. More (a list change or a width step brings a screen of
    // new covers into one frame) get a quick draft from the nearest scaled image or the source, and
    // their smooth scale runs on the cover pool, landing with changed(); during a live resize it
    // waits for the resize to end, so only the settled size is scaled.
    static void scaleCovers(const std::vector<const AlbumGridArtworkThumb*>& thumbs, const QSizeF& size, qreal dpr);
    // scaleCovers in two halves: the scales in place and the drafts, then the smooth scales of the
    // drafts asked of the pool (a grid asks after the frame that shows the drafts, so the pool's
    // threads do not share the cores with that frame).
    static void draftCovers(const std::vector<const AlbumGridArtworkThumb*>& thumbs, const QSizeF& size, qreal dpr);
    static void requestSmoothCovers(const std::vector<const AlbumGridArtworkThumb*>& thumbs);
    // The next paint covers its square with opaque pixels, but for the rounded corners.
    bool paintsOpaqueCover() const { return hasLoader() && !artworkLoadsDisabled() && !m_image.isNull() && !m_image.hasAlphaChannel(); }
    // A draft is shown until its smooth scale lands.
    bool showsDraftCover() const noexcept { return m_roundedIsDraft; }

    // The tiers, public so the grid's handlers and tests can drive them; each checks the album key.
    void seedArtworkSynchronously();

Q_SIGNALS:
    void changed();

private:
    struct Task {
        bool cancelled = false;
        quint64 revision = artworkRevision(); // a task of an older artwork revision is never current
    };
    static quint64 artworkRevision();
    using TaskToken = std::shared_ptr<Task>;
    using Next = std::function<void()>;

    bool hasLoader() const { return !m_loader.isNull(); }
    bool browseAllowsHeavyWork() const;
    bool browseAllowsSyncFullDecode() const;
    bool browseAllowsCachedFullUpgrade() const;
    bool isCurrent(const TaskToken& task, const QString& expectedAlbumKey) const;
    int priority() const;
    void after(double seconds, const TaskToken& task, Next next);

    void startLoadTask();
    void cancelLoadTask();
    void runLoadSteps(const TaskToken& task);
    void startUntiedUpgrade();
    void hydrateWhileScrolling(const TaskToken& task, const QString& expectedAlbumKey);
    void loadThumbnail(const TaskToken& task, const QString& expectedAlbumKey);
    void extract(const TaskToken& task, const QString& expectedAlbumKey, Next next);
    void upgradeCachedFullIfAvailable(const TaskToken& task, const QString& expectedAlbumKey, Next next);
    void loadBrowsePreviewFromDiskIfNeeded(const TaskToken& task, const QString& expectedAlbumKey, Next next);
    void scheduleHeavySharpen(const QString& expectedAlbumKey);
    void showAsFull(const QImage& image, const QString& albumKey);
    void showAsPreview(const QImage& image, const QString& albumKey);
    void draftCover(const QSizeF& size, qreal dpr) const;
    void requestSmoothCover() const;

    QPointer<ArtworkBrowseLoader> m_loader;
    QPointer<BrowseArtworkEnvironment> m_environment;
    AlbumSummary m_album;
    double m_cornerRadius = 0;
    double m_displaySize = 0;
    bool m_appeared = false;
    QImage m_image;
    // The cover scaled and rounded for the last rect it was painted in: a scroll repaints it as one
    // plain blit instead of a smooth transformed fill under an antialiased clip.
    mutable QImage m_rounded;
    mutable qint64 m_roundedSourceKey = 0;
    mutable QSizeF m_roundedSize;
    mutable qreal m_roundedDpr = 0;
    mutable bool m_roundedIsDraft = false;
    // The last smooth scale of the current image, at whatever size: the nearest source for a draft.
    mutable QImage m_smooth;
    mutable qint64 m_smoothSourceKey = 0;
    mutable bool m_smoothScaleInFlight = false;
    bool m_imageIsFullQuality = false;
    TaskToken m_loadTask;
};

} // namespace kavro
