/*
 * Turns the album, seed, artwork revision, colour scheme and base theme into one theme for the
 * album page. The setters, appear() and disappear() store their input and, where the artwork or
 * the decision is affected, restart or invalidate a background task through a generation counter.
 * A task's result comes back through finishTask(), which drops stale ones, then settle() records
 * the decision and publish() recomputes the theme and hands it out if it differs from the last
 * one. The free functions in AlbumAccentChrome hold the stateless rules, and artworkSource()
 * supplies the work that runs on the pool.
 */
#include "KavroApp/AlbumDetail/AlbumAccentChrome.h"

#include <QElapsedTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrent>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/NamedThreadPool.h"

namespace kavro {

namespace AlbumAccentChrome {

// The pool is looked up once, on the first call; initialising a function-local static is
// thread-safe, so callers on several threads get the same pool.
QThreadPool& artworkPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.albumPage.artwork"), 2);
    return *pool;
}

QString taskKey(const QString& albumKey, qint64 artworkRevision, ColorScheme scheme)
{
    // Key "k", revision 3 and the dark scheme give "k|3|dark". A change of any of the three
    // changes the key, which is how finishTask() tells that a result belongs to other inputs.
    return albumKey + u'|' + QString::number(artworkRevision) + u'|'
        + (scheme == ColorScheme::Dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

std::optional<QColor> resolvedAccent(const std::optional<QColor>& extracted, const std::optional<QString>& seedKey,
                                     const std::optional<QColor>& seed, const QString& albumKey, ColorScheme scheme,
                                     const ArtworkAccentExtractor& extractor)
{
    if (extracted)
        return extracted;
    // A matching seed key ends the search even if the seed is empty, so the memo is not asked
    // then. A seed left over from another album fails the comparison and has no effect.
    if (seedKey && *seedKey == albumKey)
        return seed;
    return extractor.cachedAccent(albumKey, scheme);
}

ThemeTokens chromeTheme(const ThemeTokens& base, const std::optional<QColor>& resolved, bool settled,
                        ColorScheme scheme)
{
    // The colour is tested before the settled flag, so a seed or memo colour shows even while the
    // decision is still open.
    if (resolved)
        return base.withDerivedArtworkAccent(*resolved, scheme);
    if (settled)
        return base;
    return base.withPendingArtworkAccentChrome(scheme);
}

AlbumAccentSource artworkSource(std::shared_ptr<ArtworkCache> cache, std::shared_ptr<LibraryRepository> repository,
                                ArtworkAccentExtractor& extractor)
{
    // The cache and repository are shared into each running task and live as long as it does. The
    // extractor is held by reference only and must outlive every task. The request is captured by
    // value because the caller passes a temporary.
    return [cache = std::move(cache), repository = std::move(repository), &extractor](const AlbumAccentRequest& request) {
        return QtConcurrent::run(&artworkPool(), [cache, repository, &extractor, request]() -> AlbumAccentResult {
            if (!cache)
                return {};
            try {
                AlbumAccentResult result;
                std::optional<QByteArray> bytes = cache->cachedImageData(request.albumKey);
                // Taken before the cache is filled, so it stays false for artwork that this very
                // task adds.
                result.cacheHit = bytes.has_value();
                if (!bytes && repository) {
                    QElapsedTimer ensure;
                    ensure.start();
                    const ArtworkKey album{request.artist, request.album, request.release};
                    // Without a representative track path there is nothing to fill the cache from,
                    // and bytes stays empty.
                    if (const auto path = LibraryModel::representativeTrackPath(*repository, album)) {
                        cache->ensureCached(album, *path);
                        // ensureCached() is followed by a second read under the request's key,
                        // since the first read found nothing.
                        bytes = cache->cachedImageData(request.albumKey);
                    }
                    // Nanoseconds to milliseconds: 2,500,000 ns becomes 2.5.
                    result.ensureMs = ensure.nsecsElapsed() / 1e6;
                }
                // By now the cache has been filled if that was possible, which is all such a
                // request wants; colour stays empty and bytes 0.
                if (!request.extract)
                    return result;
                QElapsedTimer extract;
                extract.start();
                result.colour = extractor.accentSync(bytes, request.scheme, request.albumKey);
                result.extractMs = extract.nsecsElapsed() / 1e6;
                result.bytes = bytes ? bytes->size() : 0;
                return result;
            } catch (const std::exception&) {
                // Unreadable artwork is an album without accent: the page keeps the plain theme.
                return {};
            }
        });
    };
}

} // namespace AlbumAccentChrome

// The extractor is kept as a reference, so it must outlive this object.
AlbumDetailAccentChrome::AlbumDetailAccentChrome(AlbumAccentSource source, ArtworkAccentExtractor& extractor,
                                                 QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_extractor(extractor)
{
}

void AlbumDetailAccentChrome::setAlbum(const QString& artist, const QString& album, const QString& albumKey,
                                       const QString& release)
{
    // Feeding the same album again keeps the settled colour and the running task.
    if (artist == m_artist && album == m_album && albumKey == m_albumKey && release == m_release)
        return;
    m_artist = artist;
    m_album = album;
    m_release = release;
    m_albumKey = albumKey;
    m_extracted.reset();
    m_settled = false;
    // Makes results still on their way stale even when the page is hidden and no new task starts.
    // restartTask() may bump it once more, which does no harm as only equality counts.
    ++m_generation;
    // The new album must be stored by now: restartTask() builds its key and request from the
    // members.
    if (m_shown)
        restartTask();
    publish();
}

void AlbumDetailAccentChrome::setSeed(const std::optional<QString>& seedKey, const std::optional<QColor>& seed)
{
    if (seedKey == m_seedKey && seed == m_seed)
        return;
    m_seedKey = seedKey;
    m_seed = seed;
    // A decision that has settled is not replaced by a late seed. If it settled without colour,
    // the seed still reaches the theme through resolvedAccent().
    if (m_shown)
        applyCachedAccentIfAvailable();
    publish();
}

void AlbumDetailAccentChrome::setArtworkRevision(qint64 revision)
{
    if (revision == m_revision)
        return;
    // The settled colour is kept, so with a colour in hand the new task only refreshes the cache,
    // while a decision that settled without one is extracted again. A hidden page just stores the
    // number, and appear() starts the task.
    m_revision = revision;
    if (m_shown)
        restartTask();
}

void AlbumDetailAccentChrome::setColorScheme(ColorScheme scheme)
{
    if (scheme == m_scheme)
        return;
    m_scheme = scheme;
    // An accent is tuned for its ground, so the page decides again, as one opened in this scheme
    // would. The seed was taken for the old scheme: the memo and an extraction answer instead.
    m_extracted.reset();
    m_settled = false;
    m_seedKey.reset();
    m_seed.reset();
    if (m_shown)
        restartTask();
    publish();
}

void AlbumDetailAccentChrome::setBaseTheme(const ThemeTokens& base)
{
    if (base == m_base)
        return;
    m_base = base;
    publish();
}

void AlbumDetailAccentChrome::setTarget(QWidget* target)
{
    m_target = target;
    // publish() also compares the target, so a new widget gets its palette even when the theme is
    // unchanged.
    publish();
}

void AlbumDetailAccentChrome::appear()
{
    if (m_shown)
        return;
    // Set before the task starts, because finishTask() drops results while the page is not shown.
    m_shown = true;
    applyCachedAccentIfAvailable();
    // The task runs even if a known colour has just settled, so that the artwork gets cached.
    restartTask();
    publish();
}

void AlbumDetailAccentChrome::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    // Together with the cleared flag this drops a running task's result, even if the page appears
    // again before it lands.
    ++m_generation;
    m_extracted.reset();
    m_settled = false;
    // Seed and memo outlive hiding, so this theme may still carry a colour; without one it is the
    // pending chrome.
    publish();
}

std::optional<QColor> AlbumDetailAccentChrome::resolvedAccent() const
{
    return AlbumAccentChrome::resolvedAccent(m_extracted, m_seedKey, m_seed, m_albumKey, m_scheme, m_extractor);
}

ThemeTokens AlbumDetailAccentChrome::chromeTheme() const
{
    return AlbumAccentChrome::chromeTheme(m_base, resolvedAccent(), m_settled, m_scheme);
}

QString AlbumDetailAccentChrome::taskKey() const
{
    return AlbumAccentChrome::taskKey(m_albumKey, m_revision, m_scheme);
}

// Settles at once from a seed or memo colour. An empty seed falls through to the memo here, unlike
// in resolvedAccent(). Once settled it does nothing, so appear() and restartTask() can both call
// it in a row.
void AlbumDetailAccentChrome::applyCachedAccentIfAvailable()
{
    if (m_settled)
        return;
    if (m_seedKey && *m_seedKey == m_albumKey && m_seed) {
        settle(m_seed);
        AlbumGridLiveDebug::log(u"albumDetail.accentReady", [&] {
            return LiveDebugEvents::albumDetailAccentReadyCached(QStringLiteral("seed"), AlbumGridLiveDebug::albumDetailTimingSuffix(),
                                                                 m_artist, m_album);
        });
        return;
    }
    if (const auto cached = m_extractor.cachedAccent(m_albumKey, m_scheme)) {
        settle(cached);
        AlbumGridLiveDebug::log(u"albumDetail.accentReady", [&] {
            return LiveDebugEvents::albumDetailAccentReadyCached(QStringLiteral("cache"), AlbumGridLiveDebug::albumDetailTimingSuffix(),
                                                                 m_artist, m_album);
        });
    }
}

void AlbumDetailAccentChrome::restartTask()
{
    // Bumped before the early return below, so older results go stale even when no new task can
    // start.
    const quint64 generation = ++m_generation;
    applyCachedAccentIfAvailable();
    // With no source or no album key nothing further settles the decision; an open one stays
    // pending.
    if (!m_source || m_albumKey.isEmpty())
        return;
    AlbumGridLiveDebug::log(u"albumDetail.artworkTask.begin", [&] {
        return LiveDebugEvents::albumDetailArtworkTaskBegin(AlbumGridLiveDebug::albumDetailTimingSuffix(), m_artist, m_album);
    });
    const QString key = taskKey();
    // Evaluated after the seed and memo had their chance, so a colour found there spares the
    // extraction.
    const bool extract = !(m_settled && m_extracted);
    QElapsedTimer elapsed;
    elapsed.start();
    // The key and generation are those of the start, to be compared with the current ones on
    // landing. The QPointer turns null if this object is destroyed first.
    landWhenFinished(m_source(AlbumAccentRequest{m_artist, m_album, m_albumKey, m_scheme, extract, m_release}), mainThreadContext(),
        [self = QPointer(this), key, generation, elapsed](const AlbumAccentResult& result) {
            if (self)
                self->finishTask(key, generation, result, elapsed.nsecsElapsed() / 1e6);
        });
}

void AlbumDetailAccentChrome::finishTask(const QString& key, quint64 generation, const AlbumAccentResult& result,
                                         double elapsedMs)
{
    // A result of an earlier album, revision or scheme, or of an earlier appearance, is dropped.
    if (generation != m_generation || key != taskKey() || !m_shown)
        return;
    Q_UNUSED(elapsedMs);
    if (result.cacheHit)
        AlbumGridLiveDebug::log(u"albumDetail.artworkCacheHit",
                                [&] { return LiveDebugEvents::albumDetailArtworkCacheHit(AlbumGridLiveDebug::albumDetailTimingSuffix(), m_artist); });
    else
        AlbumGridLiveDebug::log(u"albumDetail.artworkEnsured", [&] {
            return LiveDebugEvents::albumDetailArtworkEnsured(result.ensureMs, AlbumGridLiveDebug::albumDetailTimingSuffix(), m_artist);
        });
    // A colour once taken stays while the scheme does; the task only refreshed the cache.
    if (m_settled && m_extracted)
        return;
    AlbumGridLiveDebug::log(u"albumDetail.accentReady", [&] {
        return LiveDebugEvents::albumDetailAccentReadyExtracted(result.extractMs, result.colour.has_value(), result.bytes,
                                                                AlbumGridLiveDebug::albumDetailTimingSuffix(), m_artist, m_album);
    });
    // An empty colour settles too: it ends the muted pending chrome and gives the plain base
    // theme. A result of a request without extraction never gets here, as the check above returns
    // first.
    settle(result.colour);
}

void AlbumDetailAccentChrome::settle(const std::optional<QColor>& colour)
{
    // Both together, so nobody sees a colour without the settled flag or the reverse.
    m_extracted = colour;
    m_settled = true;
    publish();
}

// The one way out for a new theme. Callers may call it freely, since an unchanged theme, scheme
// and target end it early; the first call always passes because m_published is still empty.
void AlbumDetailAccentChrome::publish()
{
    const ThemeTokens theme = chromeTheme();
    if (m_published && *m_published == theme && m_publishedScheme == m_scheme && m_publishedTarget == m_target)
        return;
    // Recorded before the signal, so a slot that leads back into publish() compares against the
    // new state. The palette is also set by then, and observers find the widget up to date.
    m_published = theme;
    m_publishedScheme = m_scheme;
    m_publishedTarget = m_target;
    if (m_target)
        m_target->setPalette(ThemeApplication::palette(theme, m_scheme));
    Q_EMIT chromeChanged();
}

} // namespace kavro
