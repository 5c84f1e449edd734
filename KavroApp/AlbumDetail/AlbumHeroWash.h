// The darkened, heavily blurred picture of the album's artwork behind the album page's hero. The
// page places it behind its content column (340 points high, as wide as the page) so it scrolls
// away with the page. The first frame is always a flat neutral layer; one main-thread turn after the
// page allows the heavy blur (and the wash is shown), the blurred artwork is armed. The blur is made
// on a worker from a downscaled copy of the cached cover and kept per album key and artwork
// revision, so reopening an album reuses it. Without artwork the wash stays neutral. The wash takes
// no pointer hits and reads no theme: its colours are fixed black tones. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QCache>
#include <QFuture>
#include <QImage>
#include <QString>
#include <QWidget>

namespace kavro {

class ArtworkCache;
class Scheduler;

// Blurred washes by album key and artwork revision, with the wash size each was made for.
class AlbumHeroWashCache {
public:
    struct Entry {
        QImage image; // null: the album has no artwork
        QSize washSize;
    };
    static AlbumHeroWashCache& shared();
    explicit AlbumHeroWashCache(int maxEntries = 16) : m_entries(maxEntries) {}

    static QString key(const QString& albumKey, qint64 artworkRevision);
    const Entry* find(const QString& key) const { return m_entries.object(key); }
    void insert(const QString& key, Entry entry) { m_entries.insert(key, new Entry(std::move(entry))); }

private:
    QCache<QString, Entry> m_entries;
};

class AlbumHeroWash final : public QWidget {
    Q_OBJECT
public:
    enum class Layer { neutralStandIn, blurredArtwork };
    // Gives the album's full cached artwork, off the main thread; none without artwork.
    using ArtworkLoader = std::function<QFuture<std::optional<QImage>>(const QString& albumKey)>;

    static constexpr int defaultHeight = 340;

    // The app's loader over the library's artwork cache (none without a cache), on the global pool.
    static ArtworkLoader artworkCacheLoader(std::shared_ptr<ArtworkCache> cache);

    explicit AlbumHeroWash(ArtworkLoader loader, Scheduler& scheduler, AlbumHeroWashCache& cache,
                           QWidget* parent = nullptr);
    // The app's scheduler and shared cache.
    explicit AlbumHeroWash(ArtworkLoader loader, QWidget* parent = nullptr);

    // Another album or revision shows neutral until its blur is ready.
    void setAlbum(const QString& albumKey, const QString& title, qint64 artworkRevision);
    // The page's first load phase. Turning it off does not disarm a blur already armed.
    void setAllowsHeavyBlur(bool allows);

    bool showsHeavyBlur() const { return m_showsHeavyBlur; }
    Layer layer() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleHeavyBlurIfAllowed();
    void requestBlurIfNeeded();
    const AlbumHeroWashCache::Entry* currentEntry() const;

    ArtworkLoader m_loader;
    Scheduler& m_scheduler;
    AlbumHeroWashCache& m_cache;
    QString m_albumKey;
    QString m_title;
    qint64 m_revision = 0;
    bool m_allowsHeavyBlur = false;
    bool m_showsHeavyBlur = false;
    bool m_armPending = false;
    quint64 m_appearance = 0;    // a new one per showing: a late arm of an earlier showing does nothing
    QString m_blurInFlight;      // cache key of the running blur, empty when none
};

} // namespace kavro
