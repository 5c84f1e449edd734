// Runs artwork warming passes (ArtworkCache::warmAllAlbums) on a one-thread, low-priority pool so
// that the covers of a freshly indexed library fill in behind the user's own artwork loads. Passes
// queue and run one at a time. A QObject of the main thread: its signals arrive there.
#pragma once

#include <memory>
#include <QFuture>
#include <QObject>
#include <QThreadPool>

namespace kavro {

class ArtworkCache;
class LibraryReading;

class ArtworkCacheWarmer final : public QObject {
    Q_OBJECT
public:
    explicit ArtworkCacheWarmer(QObject* parent = nullptr);
    // Waits for the running pass; queued ones are dropped.
    ~ArtworkCacheWarmer() override;

    // Queues a pass over every album the reader lists. Both are kept alive until the pass ends.
    // A preparation for the same cache stops and hands the pass what it extracted.
    QFuture<void> warm(std::shared_ptr<ArtworkCache> cache, std::shared_ptr<LibraryReading> reader);
    // Starts extracting what the next pass will need (ArtworkCache::prepareWarm) on a thread below
    // the window's, while a scan's last work still runs; replaces an earlier preparation.
    void prepare(std::shared_ptr<ArtworkCache> cache, std::shared_ptr<LibraryReading> reader);
    // Stops the preparation and lets go of what it holds: no pass follows it.
    void dropPreparation();
    // The running scan's tracks stored so far, for the preparation now and the next one: it leaves
    // to the pass what the pass can do quickly after the scan (kPassSecondsAfterScan).
    void noteScanStored(int completed, int total);
    // How long the pass after a scan may take over the albums the preparation leaves it, on its two
    // threads: the scan's tail stays short, and the scan's readers lose no more than the rest.
    static constexpr double kPassSecondsAfterScan = 0.5;

Q_SIGNALS:
    // After every 25 albums of a pass (ArtworkCache::kWarmProgressStride).
    void progressChanged(int done, int total);
    // A pass ended: views that show cached artwork reload it.
    void artworkRevisionChanged();

private:
    struct Preparation;
    QThreadPool m_pool;
    QThreadPool m_preparePool;
    std::shared_ptr<Preparation> m_preparation;
    double m_storedShare = 1.0;
};

} // namespace kavro
