// The browse surfaces' one access point to album artwork: memory-only lookups for a tile that must
// show an image in the frame it appears (the browse memory cache first, then the artwork cache's
// decoded memory), their asynchronous forms that read and decode on the artwork pool, extraction
// on the pool, and the artwork revision change. It reaches the artwork cache anew on every call,
// since the cache exists only once the library is open. Main thread; work leaves it only on the
// artwork pool, and results come back through QFuture::then on this object.
#pragma once

#include "KavroApp/Artwork/BrowseArtworkSource.h"
#include "LibraryCore/Model/Track.h"

#include <functional>
#include <memory>
#include <optional>
#include <QFuture>
#include <QImage>
#include <QObject>
#include <QString>

class QThreadPool;

namespace kavro {

class Scheduler;

class ArtworkBrowseLoaderNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    // Cached artwork changed: tiles drop their image and load again.
    void revisionDidChange();
};

class ArtworkBrowseLoader final : public QObject {
    Q_OBJECT
public:
    using OptionalImage = std::optional<QImage>;
    using TrackPathReader = std::function<std::optional<QString>(const ArtworkKey& album)>;

    // What the loader reads from the central model. Each function may be empty.
    struct Library {
        // The artwork cache; null until the library is open.
        std::function<std::shared_ptr<BrowseArtworkSource>()> artworkSource;
        // Main thread: a reader of the audio file that stands for an album when its artwork has to
        // be extracted. The reader reads the database and runs on the artwork pool, so it must be
        // safe on any thread; an empty reader finds nothing.
        std::function<TrackPathReader()> representativeTrackPathReader;
        // Whether the track's last metadata patch applied; ties a thumbnail's border to it.
        std::function<bool(qint64 trackId)> metadataPatchApplySucceeded;
        // Main thread: the album a track's artwork is stored under (a compilation's headliner, not
        // the track's performer) as far as it is known yet, and a way to follow those becoming known:
        // follow(context, changed) calls changed while context lives.
        std::function<ArtworkKey(const Track&)> trackArtworkKey;
        std::function<void(QObject* context, std::function<void()> changed)> followTrackArtworkKeys;
    };

    // pool: the artwork pool when null; scheduler: the main one when null (crossfade timing).
    explicit ArtworkBrowseLoader(Library library, QThreadPool* pool = nullptr, Scheduler* scheduler = nullptr,
                                 QObject* parent = nullptr);

    // The process's named pool for artwork reads and decodes.
    static QThreadPool& artworkPool();

    std::shared_ptr<BrowseArtworkSource> artworkSource() const;
    // The album's representative track, looked up on the pool (the GUI thread never reads the database).
    QFuture<std::optional<QString>> representativeTrackPath(const ArtworkKey& album,
                                                            int priority = 0) const;
    bool metadataPatchApplySucceeded(qint64 trackId) const;
    // Library::trackArtworkKey, or the track's own artist and album without one.
    ArtworkKey trackArtworkKey(const Track& track) const;
    QThreadPool& pool() const noexcept { return m_pool; }
    Scheduler& scheduler() const noexcept { return m_scheduler; }

    // Memory only, safe within a frame: the browse memory cache with that minimum quality, else the
    // artwork cache's decoded memory (stored into the memory cache). The preview lookup may answer
    // with a full image.
    OptionalImage thumbnail(const QString& albumKey);
    OptionalImage previewThumbnail(const QString& albumKey);

    // The same lookups reaching disk: a memory answer at once, else the artwork cache's read and
    // decode on the pool, stored into the memory cache when it comes back.
    QFuture<OptionalImage> loadThumbnail(const QString& albumKey);
    QFuture<OptionalImage> loadPreviewThumbnail(const QString& albumKey);

    // Decodes on the pool; the memory cache is left to the caller. Priority is the pool priority.
    QFuture<OptionalImage> cachedArtworkImage(const QString& albumKey, int priority = 0) const;
    QFuture<OptionalImage> cachedPreviewImage(const QString& albumKey, int priority = 0) const;
    // Fills the artwork cache for the album, extracting from the track when needed (label "tile").
    QFuture<void> ensureCached(const ArtworkKey& key, const QString& sourceTrackPath, int priority = 0) const;

    // Empties the browse memory cache, moves the revision on and announces the change.
    static void postArtworkRevisionDidChange();
    // Counts revision changes. A decode started under an older revision is stale: it may hold the
    // artwork the change replaced, so it is neither shown nor stored.
    static quint64 revision();
    static ArtworkBrowseLoaderNotifier& notifier();

Q_SIGNALS:
    // More tracks' artwork keys are known (trackArtworkKey may answer otherwise now).
    void trackArtworkKeysChanged();

private:
    QFuture<OptionalImage> load(const QString& albumKey, bool preview);

    Library m_library;
    QThreadPool& m_pool;
    Scheduler& m_scheduler;
};

} // namespace kavro
