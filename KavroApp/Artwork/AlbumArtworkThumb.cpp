/*
 * Loads one album's cover in stages and paints whatever stage has been reached. Memory is tried
 * first, then the preview or full image from the loader, then extraction from candidate tracks,
 * and only when these yield no image is the artwork declared missing. Each asynchronous step lands
 * on the main thread and goes on only if the thumb still exists, its task is not cancelled and the
 * album key is unchanged. Full-quality work in the preview-first tier waits while a grid scrolls,
 * and the gate's end signal picks it up again. State changes are announced through changed().
 */
#include "KavroApp/Artwork/AlbumArtworkThumb.h"

#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/Scheduler.h"

#include <cmath>
#include <QDir>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

namespace {

using Presence = AlbumArtworkThumb::ResolvedArtworkPresence;

constexpr double kMissingFillOpacity = 0.06;

// The part of the image that fills a rect of the target's aspect ratio, centred.
QRectF aspectFillSource(const QSizeF& imageSize, const QSizeF& target)
{
    // An empty size would lead to a division by zero below, so the whole image is returned
    // instead.
    if (imageSize.isEmpty() || target.isEmpty())
        return QRectF(QPointF(0, 0), imageSize);
    // The larger ratio makes the image cover the target and crops the excess. A 300x200 image in a
    // 100x100 target gets scale 0.5, so a 200x200 part starting at x = 50 is shown.
    const double scale = std::max(target.width() / imageSize.width(), target.height() / imageSize.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2), shown);
}

void drawFilling(QPainter& painter, const QRectF& rect, const QImage& image)
{
    painter.drawImage(rect, image, aspectFillSource(image.size(), rect.size()));
}

} // namespace

AlbumArtworkThumb::AlbumArtworkThumb(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, Inputs inputs,
                                     QObject* parent)
    : QObject(parent), m_loader(loader), m_environment(&environment), m_inputs(std::move(inputs))
{
    // Switching to the full mode does not restart the load; it only sharpens the image of a thumb
    // that is on screen.
    connect(&environment, &BrowseArtworkEnvironment::browseArtworkLoadModeChanged, this, [this] {
        if (m_appeared && loadingAllowed() && !BrowseGridScrollGate::isActive()
            && m_environment->browseArtworkLoadMode() == BrowseArtworkLoadMode::previewAndFull)
            sharpenToFullIfNeeded();
    });
    connect(&environment, &BrowseArtworkEnvironment::browseArtworkSharpenTokenChanged, this, [this] {
        if (m_appeared && loadingAllowed() && !BrowseGridScrollGate::isActive())
            sharpenToFullIfNeeded();
    });
    // The upgrade itself checks that no grid scrolls now.
    connect(&BrowseGridScrollGate::notifier(), &BrowseGridScrollGateNotifier::ended, this, [this] {
        if (m_appeared && loadingAllowed())
            sharpenToFullIfNeeded();
    });
    // A reload of its own, not tied to the keyed load: a reappearance does not cancel it.
    connect(&ArtworkBrowseLoader::notifier(), &ArtworkBrowseLoaderNotifier::revisionDidChange, this, [this] {
        // The fresh token is stored nowhere, so cancelKeyedTask cannot reach it. Its later steps
        // still stop when the album key changes or the thumb is destroyed.
        if (m_appeared && loadingAllowed()) {
            ++m_loadGeneration;
            runReloadSequence(std::make_shared<LoadTask>());
        }
    });
}

AlbumArtworkThumb::~AlbumArtworkThumb()
{
    cancelKeyedTask();
}

// Rounds to the nearest multiple of 16 so that small size changes share one load: 100 gives 96 and
// 40 gives 48. Sizes below 8 round to 0 and are raised to 1, which keeps them apart from the 0
// that stands for no usable size, NaN included.
int AlbumArtworkThumb::quantizedDisplaySize(double displaySize)
{
    if (!(displaySize > 0))
        return 0;
    return std::max(1, 16 * int(std::round(displaySize / 16)));
}

// Decides when a load must restart. Growing from 100 to 103 stays in the 96 step and keeps the
// running load, while 104 moves to 112 and starts a new one.
QString AlbumArtworkThumb::loadIdentity() const
{
    return m_inputs.album.albumKey + u'-' + QString::number(quantizedDisplaySize(m_inputs.displaySize));
}

bool AlbumArtworkThumb::loadingAllowed() const
{
    return !BrowseArtworkPolicy::isBrowseArtworkDisabled() && m_environment
        && m_environment->browseArtworkLoadMode() != BrowseArtworkLoadMode::disabled;
}

bool AlbumArtworkThumb::artworkLoadsDisabled() const
{
    return !loadingAllowed();
}

// Asked again at each stage instead of once per load, so a scroll that starts midway keeps later
// stages from requesting full images.
bool AlbumArtworkThumb::browseAllowsFullDecode() const
{
    return m_environment && m_environment->browseArtworkLoadMode() == BrowseArtworkLoadMode::previewAndFull
        && !BrowseGridScrollGate::isActive();
}

int AlbumArtworkThumb::taskPriority() const
{
    return m_environment ? m_environment->browseArtworkTaskPriority() : BrowseArtworkEnvironment::kUserInitiatedPriority;
}

// The token covers cancellation and restarts; the key comparison covers tasks no one cancels, such
// as a sharpening or a revision reload that outlives its album.
bool AlbumArtworkThumb::isCurrent(const TaskToken& task, const QString& expectedAlbumKey) const
{
    return !task->cancelled && m_inputs.album.albumKey == expectedAlbumKey;
}

// Yields up to two paths, the preferred track before the loader's representative one. The list may
// be empty, and `then` is not called at all once the task is out of date.
void AlbumArtworkThumb::candidateSourcePaths(const TaskToken& task, const QString& expectedAlbumKey,
                                             std::function<void(QStringList)> then)
{
    QStringList candidates;
    if (m_inputs.preferredArtworkSourceTrackPath)
        candidates.append(*m_inputs.preferredArtworkSourceTrackPath);
    landWhenFinished(m_loader.representativeTrackPath(ArtworkKey::from(m_inputs.album), taskPriority()), mainThreadContext(),
        [this, alive = QPointer(this), task, expectedAlbumKey, candidates, then = std::move(then)](std::optional<QString> representative) mutable {
            // The pointer has to be tested first, since isCurrent reads members of an object that
            // may be gone by the time the result lands.
            if (!alive || !isCurrent(task, expectedAlbumKey))
                return;
            if (representative) {
                // Paths are compared in cleaned form, so "a/../a/1.flac" and "a/1.flac" count as
                // one track and are not extracted twice.
                const QString normalized = QDir::cleanPath(*representative);
                const bool named = std::any_of(candidates.cbegin(), candidates.cend(),
                                               [&](const QString& path) { return QDir::cleanPath(path) == normalized; });
                if (!named)
                    candidates.append(*representative);
            }
            then(candidates);
        });
}

void AlbumArtworkThumb::setInputs(Inputs inputs)
{
    // Must be taken before the inputs are replaced, because loadIdentity reads them.
    const QString previousIdentity = loadIdentity();
    m_inputs = std::move(inputs);
    // A change of corner radius or border alone keeps the current load and just repaints. While
    // the thumb is off screen nothing starts, as appear() will begin the load with the new inputs.
    if (loadIdentity() != previousIdentity && m_appeared)
        startKeyedTask();
    Q_EMIT changed();
}

void AlbumArtworkThumb::appear()
{
    // A repeated call while shown must not restart the load, since that would clear the image and
    // begin again.
    if (m_appeared)
        return;
    m_appeared = true;
    if (loadingAllowed())
        seedArtworkSynchronously();
    startKeyedTask();
}

// Stops the keyed load but keeps the image and the verdict; the next appear() rebuilds both where
// loading is allowed.
void AlbumArtworkThumb::disappear()
{
    m_appeared = false;
    cancelKeyedTask();
}

// Cancellation is cooperative. Callbacks share the token and see the flag when they land, while a
// request already given to the loader is not withdrawn and its result is just dropped.
void AlbumArtworkThumb::cancelKeyedTask()
{
    if (m_keyedTask)
        m_keyedTask->cancelled = true;
    m_keyedTask.reset();
}

void AlbumArtworkThumb::startKeyedTask()
{
    cancelKeyedTask();
    m_keyedTask = std::make_shared<LoadTask>();
    ++m_loadGeneration;
    runReloadSequence(m_keyedTask);
}

void AlbumArtworkThumb::runReloadSequence(const TaskToken& task)
{
    if (!loadingAllowed())
        return;
    resetPresenceForReloadIfNeeded();
    seedArtworkSynchronously();
    // Seeding emits changed(), and a listener may respond by hiding the thumb or giving it another
    // album, which cancels this very task.
    if (task->cancelled)
        return;
    loadThumbnail(task, m_inputs.album.albumKey);
}

// Returns to the undecided state, so the border and the label of an earlier verdict do not show
// while the new load runs.
void AlbumArtworkThumb::resetPresenceForReloadIfNeeded()
{
    m_resolvedPresence = Presence::pending;
    m_transitionImage = QImage();
    m_transitionOpacity = 0;
}

// Memory lookups only, so the first frame never waits on disk; the full image that is not in
// memory comes from the pool.
void AlbumArtworkThumb::seedArtworkSynchronously()
{
    m_transitionImage = QImage();
    m_transitionOpacity = 0;
    // Cleared before the lookups, so the cover of a previous album does not remain when memory
    // holds neither image.
    m_image = QImage();
    m_imageIsFullQuality = false;
    if (const auto source = m_loader.artworkSource()) {
        const QString& key = m_inputs.album.albumKey;
        // The full image is preferred, and its quality flag makes later sharpening requests return
        // at once.
        if (auto full = source->cachedArtworkImageIfReady(key)) {
            m_image = *full;
            m_imageIsFullQuality = true;
        } else if (auto preview = source->cachedPreviewImageIfReady(key)) {
            m_image = *preview;
        }
    }
    Q_EMIT changed();
}

// Routes the load by tier and scroll state. The preview-first tier tries the full image when
// allowed, then the preview, then extraction; every step passes the rest on as a continuation, so
// the order holds across asynchronous gaps.
void AlbumArtworkThumb::loadThumbnail(const TaskToken& task, const QString& expectedAlbumKey)
{
    if (!isCurrent(task, expectedAlbumKey) || artworkLoadsDisabled())
        return;
    if (m_inputs.displayTier == AlbumArtworkDisplayTier::fullOnly) {
        loadFullThumbnailOnly(task, expectedAlbumKey);
        return;
    }
    // No upgrade, extraction or verdict while a grid scrolls: the scroll end sharpens later.
    if (BrowseGridScrollGate::isActive()) {
        // The empty continuation ends the chain after the preview. Presence stays pending, so an
        // album without a preview reads as loading rather than missing.
        loadBrowsePreviewFromDiskIfNeeded(task, expectedAlbumKey, [] {});
        return;
    }
    // With an image on show the only work left is the upgrade to full quality. Without one the
    // source tracks are looked up for extraction.
    auto continueAfterPreview = [this, task, expectedAlbumKey] {
        if (!m_image.isNull()) {
            finishBrowseLoad(task, expectedAlbumKey, std::nullopt);
            return;
        }
        candidateSourcePaths(task, expectedAlbumKey, [this, task, expectedAlbumKey](QStringList candidates) {
            // The image is tested again because another request, such as a sharpening, may have
            // delivered one while the path lookup was running.
            if (m_image.isNull() && !candidates.isEmpty())
                extractFromCandidates(task, expectedAlbumKey, candidates, 0);
            else
                finishBrowseLoad(task, expectedAlbumKey, std::nullopt);
        });
    };
    if (browseAllowsFullDecode()) {
        upgradeToFullThumbnail(task, expectedAlbumKey, std::nullopt, [this, task, expectedAlbumKey, continueAfterPreview] {
            // The upgrade calls its continuation whether or not it found an image, so the quality
            // flag tells the two outcomes apart.
            if (m_imageIsFullQuality)
                return;
            loadBrowsePreviewFromDiskIfNeeded(task, expectedAlbumKey, continueAfterPreview);
        });
    } else {
        loadBrowsePreviewFromDiskIfNeeded(task, expectedAlbumKey, continueAfterPreview);
    }
}

// Tries one candidate at a time and calls itself with the next index on failure, so a later track
// is touched only if the earlier ones gave nothing. Past the last one the load is finished without
// an image of its own.
void AlbumArtworkThumb::extractFromCandidates(const TaskToken& task, const QString& expectedAlbumKey,
                                              QStringList candidates, int index)
{
    if (index >= candidates.size()) {
        finishBrowseLoad(task, expectedAlbumKey, std::nullopt);
        return;
    }
    if (!isCurrent(task, expectedAlbumKey))
        return;
    const ArtworkKey key{m_inputs.album.artist, m_inputs.album.album};
    landWhenFinished(m_loader.ensureCached(key, candidates.at(index), taskPriority()), mainThreadContext(),
        [this, alive = QPointer(this), task, expectedAlbumKey, candidates, index] {
            if (!alive || !isCurrent(task, expectedAlbumKey))
                return;
            // The cached images are read back to learn whether the extraction worked. The preview
            // goes first, so something can show while the full image is decoded.
            loadBrowsePreviewFromDiskIfNeeded(task, expectedAlbumKey, [this, task, expectedAlbumKey, candidates, index] {
                landWhenFinished(m_loader.cachedArtworkImage(expectedAlbumKey, taskPriority()), mainThreadContext(),
                    [this, alive = QPointer(this), task, expectedAlbumKey, candidates, index](OptionalImage full) {
                        if (!alive || !isCurrent(task, expectedAlbumKey))
                            return;
                        // The image only proves success here. Displaying it is left to
                        // finishBrowseLoad, which still respects the load mode and the scroll
                        // gate.
                        if (full)
                            finishBrowseLoad(task, expectedAlbumKey, Presence::presentLoadedAfterMiss);
                        else
                            extractFromCandidates(task, expectedAlbumKey, candidates, index + 1);
                    });
            });
        });
}

void AlbumArtworkThumb::finishBrowseLoad(const TaskToken& task, const QString& expectedAlbumKey,
                                         std::optional<ResolvedArtworkPresence> presence)
{
    // Missing is declared only at the end of the chain and only with no image at all, so a thumb
    // showing just its preview is never marked missing.
    auto verdict = [this, task, expectedAlbumKey] {
        if (isCurrent(task, expectedAlbumKey) && m_image.isNull())
            setPresence(Presence::missing);
    };
    if (browseAllowsFullDecode())
        upgradeToFullThumbnail(task, expectedAlbumKey, presence, verdict);
    else
        verdict();
}

// The continuation runs whether or not a preview was found. It is skipped only when the result
// lands for a dead or outdated task, which ends the whole chain.
void AlbumArtworkThumb::loadBrowsePreviewFromDiskIfNeeded(const TaskToken& task, const QString& expectedAlbumKey, Next next)
{
    if (m_inputs.displayTier == AlbumArtworkDisplayTier::fullOnly || !m_loader.artworkSource()) {
        next();
        return;
    }
    landWhenFinished(m_loader.cachedPreviewImage(expectedAlbumKey, taskPriority()), mainThreadContext(),
        [this, alive = QPointer(this), task, expectedAlbumKey, next = std::move(next)](OptionalImage preview) {
            if (!alive || !isCurrent(task, expectedAlbumKey))
                return;
            // A preview never replaces an image already shown.
            if (preview && !m_imageIsFullQuality && m_image.isNull())
                setImage(*preview, false);
            next();
        });
}

// Replaces the shown image with the full one, from memory at once or else from the loader. The
// caller's presence is used if given, which lets an extraction report a load after a miss;
// otherwise the image counts as already cached.
void AlbumArtworkThumb::upgradeToFullThumbnail(const TaskToken& task, const QString& expectedAlbumKey,
                                               std::optional<ResolvedArtworkPresence> presence, Next next)
{
    if (m_inputs.displayTier != AlbumArtworkDisplayTier::browsePreviewFirst || !browseAllowsFullDecode()
        || m_inputs.album.albumKey != expectedAlbumKey) {
        next();
        return;
    }
    const auto source = m_loader.artworkSource();
    if (!source) {
        next();
        return;
    }
    if (auto full = source->cachedArtworkImageIfReady(expectedAlbumKey)) {
        if (isCurrent(task, expectedAlbumKey)) {
            setImage(*full, true);
            setPresence(presence.value_or(Presence::presentAlreadyCached));
        }
        next();
        return;
    }
    landWhenFinished(m_loader.cachedArtworkImage(expectedAlbumKey, taskPriority()), mainThreadContext(),
        [this, alive = QPointer(this), task, expectedAlbumKey, presence, next = std::move(next)](OptionalImage full) {
            if (!alive || !isCurrent(task, expectedAlbumKey))
                return;
            if (full) {
                setImage(*full, true);
                setPresence(presence.value_or(Presence::presentAlreadyCached));
            } else if (presence) {
                // No image came back, but the caller already knows the outcome, so its presence is
                // still recorded.
                setPresence(*presence);
            }
            next();
        });
}

void AlbumArtworkThumb::sharpenToFullIfNeeded()
{
    if (m_inputs.displayTier != AlbumArtworkDisplayTier::browsePreviewFirst || !browseAllowsFullDecode()
        || m_imageIsFullQuality)
        return;
    // The new token is never cancelled, so only an album change or destruction stops this request.
    // Its empty continuation gives no missing verdict, because a failed sharpening says nothing
    // about whether artwork exists.
    upgradeToFullThumbnail(std::make_shared<LoadTask>(), m_inputs.album.albumKey, std::nullopt, [] {});
}

// This tier shows no previews and does not look at the scroll gate: it reads the cached full
// image, and only on a miss looks up tracks to extract from.
void AlbumArtworkThumb::loadFullThumbnailOnly(const TaskToken& task, const QString& expectedAlbumKey)
{
    if (!loadingAllowed())
        return;
    fullOnlyThumbnail(expectedAlbumKey, [this, task, expectedAlbumKey](OptionalImage full) {
        // No pointer test is needed here, because fullOnlyThumbnail drops its callback when the
        // thumb is gone.
        if (!isCurrent(task, expectedAlbumKey))
            return;
        if (full) {
            applyFullOnlyImage(*full, Presence::presentAlreadyCached);
            return;
        }
        candidateSourcePaths(task, expectedAlbumKey, [this, task, expectedAlbumKey](QStringList candidates) {
            extractFullOnly(task, expectedAlbumKey, candidates, 0);
        });
    });
}

void AlbumArtworkThumb::extractFullOnly(const TaskToken& task, const QString& expectedAlbumKey, QStringList candidates,
                                        int index)
{
    if (!isCurrent(task, expectedAlbumKey))
        return;
    // With two candidates this is reached at index 2, and with an empty list at once. One last
    // read finds an image that entered the cache in the meantime before missing is declared.
    if (index >= candidates.size()) {
        fullOnlyThumbnail(expectedAlbumKey, [this, task, expectedAlbumKey](OptionalImage full) {
            if (!isCurrent(task, expectedAlbumKey))
                return;
            if (full)
                applyFullOnlyImage(*full, Presence::presentLoadedAfterMiss);
            else
                setPresence(Presence::missing);
        });
        return;
    }
    const ArtworkKey key{m_inputs.album.artist, m_inputs.album.album};
    landWhenFinished(m_loader.ensureCached(key, candidates.at(index), taskPriority()), mainThreadContext(),
        [this, alive = QPointer(this), task, expectedAlbumKey, candidates, index] {
            if (!alive || !isCurrent(task, expectedAlbumKey))
                return;
            fullOnlyThumbnail(expectedAlbumKey, [this, task, expectedAlbumKey, candidates, index](OptionalImage full) {
                if (!isCurrent(task, expectedAlbumKey))
                    return;
                if (full)
                    applyFullOnlyImage(*full, Presence::presentLoadedAfterMiss);
                else
                    extractFullOnly(task, expectedAlbumKey, candidates, index + 1);
            });
        });
}

// Calls `then` at once when there is no source or the image is in memory, and later otherwise, so
// callers must be ready for it to run before this returns. If the thumb is destroyed first, it is
// not called.
void AlbumArtworkThumb::fullOnlyThumbnail(const QString& albumKey, std::function<void(OptionalImage)> then)
{
    const auto source = m_loader.artworkSource();
    if (!source) {
        then(std::nullopt);
        return;
    }
    if (auto full = source->cachedArtworkImageIfReady(albumKey)) {
        then(std::move(full));
        return;
    }
    landWhenFinished(m_loader.cachedArtworkImage(albumKey, taskPriority()), mainThreadContext(),
        [alive = QPointer(this), then = std::move(then)](OptionalImage image) {
            if (alive)
                then(std::move(image));
        });
}

void AlbumArtworkThumb::applyFullOnlyImage(const QImage& image, ResolvedArtworkPresence presence)
{
    // A fade needs an image to start from; a first image is simply set.
    if (!m_image.isNull() && m_transitionImage.isNull()) {
        performCrossfade(image, LoadedImageQuality::full, presence);
        return;
    }
    setImage(image, true);
    setPresence(presence);
}

// The old image stays in m_image while the new one is drawn over it with rising opacity. A posted
// commit then swaps them, so the end state depends on the scheduler and not on the animation's
// last tick.
void AlbumArtworkThumb::performCrossfade(const QImage& image, LoadedImageQuality quality,
                                         std::optional<ResolvedArtworkPresence> presence)
{
    const quint64 id = ++m_transitionID;
    m_transitionImage = image;
    m_transitionOpacity = 0;
    // Created on first use and then reused, so thumbs that never fade carry no animation.
    if (!m_crossfadeAnimation) {
        m_crossfadeAnimation = new QVariantAnimation(this);
        m_crossfadeAnimation->setStartValue(0.0);
        m_crossfadeAnimation->setEndValue(1.0);
        m_crossfadeAnimation->setDuration(int(kCrossfadeSeconds * 1000));
        m_crossfadeAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_crossfadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            // A tick without a transition image has nothing to blend, for example after a reload
            // cleared it.
            if (m_transitionImage.isNull())
                return;
            m_transitionOpacity = value.toDouble();
            Q_EMIT changed();
        });
    }
    m_crossfadeAnimation->stop();
    m_crossfadeAnimation->start();
    Q_EMIT changed();
    // The commit runs on the loader's scheduler, so only the latest crossfade's end lands.
    m_loader.scheduler().post(
        [this, id, image, quality, presence] {
            // When a second fade starts before the first commit, the first finds a newer id and
            // leaves the state to the later one.
            if (id != m_transitionID)
                return;
            m_crossfadeAnimation->stop();
            m_image = image;
            m_imageIsFullQuality = quality == LoadedImageQuality::full;
            m_transitionImage = QImage();
            m_transitionOpacity = 0;
            // Written directly rather than through setPresence, so the image and its verdict are
            // announced by the single signal below.
            if (presence)
                m_resolvedPresence = *presence;
            Q_EMIT changed();
        },
        kCrossfadeSeconds, this);
}

void AlbumArtworkThumb::setImage(const QImage& image, bool isFullQuality)
{
    m_image = image;
    m_imageIsFullQuality = isFullQuality;
    Q_EMIT changed();
}

void AlbumArtworkThumb::setPresence(ResolvedArtworkPresence presence)
{
    // Upgrades and verdicts can report the same presence repeatedly; staying silent then avoids
    // needless repaints.
    if (m_resolvedPresence == presence)
        return;
    m_resolvedPresence = presence;
    Q_EMIT changed();
}

QString AlbumArtworkThumb::accessibleLabel() const
{
    // Disabled loading counts as no artwork even if an image is still held, matching what paint()
    // shows. An empty label means a cover is visible.
    if (artworkLoadsDisabled() || (m_image.isNull() && m_resolvedPresence == Presence::missing))
        return tr("No artwork");
    if (m_image.isNull())
        return tr("Loading artwork");
    return {};
}

std::optional<QColor> AlbumArtworkThumb::presenceBorderColor() const
{
    if (!m_inputs.showsResolvedPresenceBorder)
        return std::nullopt;
    switch (m_resolvedPresence) {
    case Presence::pending:
        return std::nullopt;
    case Presence::missing:
        return withOpacity(Qt::red, 0.82);
    case Presence::presentAlreadyCached:
    case Presence::presentLoadedAfterMiss:
        // Green needs both present artwork and a successful metadata change for the given track;
        // artwork alone gets no border.
        if (m_inputs.metadataApplySuccessTrackId && m_loader.metadataPatchApplySucceeded(*m_inputs.metadataApplySuccessTrackId))
            return withOpacity(Qt::green, 0.88);
        return std::nullopt;
    }
    return std::nullopt;
}

QColor AlbumArtworkThumb::loadingFillColor()
{
    return QColor::fromRgbF(0.32f, 0.32f, 0.32f, 0.10f);
}

void AlbumArtworkThumb::paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(rect, m_inputs.cornerRadius, m_inputs.cornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip); // within the caller's own clip (an avatar slice)

    // The translucent loading fill and the missing look with its glyph are kept apart, so an
    // undecided load does not flash the missing glyph.
    const bool missingLook = artworkLoadsDisabled() || (m_image.isNull() && m_resolvedPresence == Presence::missing);
    if (!artworkLoadsDisabled() && !m_image.isNull()) {
        drawFilling(painter, rect, m_image);
    } else {
        painter.fillRect(rect, missingLook ? withOpacity(tokens.foreground, kMissingFillOpacity) : loadingFillColor());
        if (missingLook) {
            const double size = m_inputs.displaySize;
            // Sizes under 40 get a 16 glyph, others and unknown sizes get 24, but never more than
            // the shorter side of the rect: a 12x12 rect gets 12.
            const int side = std::min(int(std::min(rect.width(), rect.height())), size > 0 && size < 40 ? 16 : 24);
            const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const QPixmap glyph = ThemeAssets::symbolPixmap(QStringLiteral("photo"), side, tokens.muted, dpr);
            if (!glyph.isNull())
                painter.drawPixmap(QRectF(rect.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), glyph,
                                   QRectF(glyph.rect()));
        }
    }
    if (!artworkLoadsDisabled() && !m_transitionImage.isNull()) {
        // Only the incoming image is faded. The old one stays at full strength beneath it, so the
        // background does not show through halfway.
        painter.setOpacity(painter.opacity() * m_transitionOpacity);
        drawFilling(painter, rect, m_transitionImage);
        painter.setOpacity(1);
    }
    painter.setClipping(false);
    if (const auto border = presenceBorderColor()) {
        painter.setPen(QPen(*border, 1));
        painter.setBrush(Qt::NoBrush);
        // Moving in by half a unit keeps the 1-wide stroke inside the rect: for 0 to 48 the line
        // runs from 0.5 to 47.5 and covers the outermost unit. The radius shrinks by the same
        // amount to stay concentric and is held at 0 or more.
        const QRectF inside = rect.adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(inside, std::max(0.0, m_inputs.cornerRadius - 0.5), std::max(0.0, m_inputs.cornerRadius - 0.5));
    }
    painter.restore();
}

} // namespace kavro
