// The cover of one album, as a non-widget object that a painted tile or a widget owns and paints
// into a rect. It shows what memory holds on its first frame, then loads in tiers from the artwork
// cache: the small preview from disk, the full image when the surface allows full decodes and no
// grid scrolls, and extraction from the album's audio files when nothing is cached, ending with a
// verdict (present or missing). Every read and decode that may touch disk runs on the artwork pool;
// a result applies only while its load is current (not cancelled, same album key) and only the
// latest crossfade commits. Main thread only.
#pragma once

#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "LibraryCore/Browse/AlbumSummary.h"

#include <functional>
#include <memory>
#include <optional>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;
class QVariantAnimation;

namespace kavro {

class ArtworkBrowseLoader;
struct ThemeTokens;

enum class AlbumArtworkDisplayTier {
    fullOnly,           // only the full image is loaded (a memory preview may stand in); ignores scrolling
    browsePreviewFirst, // memory at once, the preview from disk, the full image when the surface allows
};

class AlbumArtworkThumb final : public QObject {
    Q_OBJECT
public:
    enum class ResolvedArtworkPresence { pending, missing, presentAlreadyCached, presentLoadedAfterMiss };
    enum class LoadedImageQuality { preview, full };

    struct Inputs {
        AlbumSummary album;
        double cornerRadius = 0;
        bool showsResolvedPresenceBorder = false;
        std::optional<QString> preferredArtworkSourceTrackPath;
        std::optional<qint64> metadataApplySuccessTrackId;
        AlbumArtworkDisplayTier displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        double displaySize = 0; // points; the load identity and the glyph size, not layout
        // fullOnly: the full image never decodes on the main thread anyway; with this set the
        // memory preview stands in until it arrives, as it does without it.
        bool decodesFullOffMain = false;
    };

    static constexpr double kCrossfadeSeconds = 0.22;

    AlbumArtworkThumb(ArtworkBrowseLoader& loader, BrowseArtworkEnvironment& environment, Inputs inputs,
                      QObject* parent = nullptr);
    ~AlbumArtworkThumb() override;

    const Inputs& inputs() const noexcept { return m_inputs; }
    // A new load identity (another album key or size step) restarts the load while shown.
    void setInputs(Inputs inputs);

    // The owner shows or hides the thumbnail: appearing seeds from memory at once and starts the
    // load; disappearing cancels the load, keeping what is shown.
    void appear();
    void disappear();
    bool isAppeared() const noexcept { return m_appeared; }

    // 0 for a size that is not positive; else 16 x round(size / 16), halves away from zero, at least 1.
    static int quantizedDisplaySize(double displaySize);
    // Album key, "-", quantized size.
    QString loadIdentity() const;

    bool artworkLoadsDisabled() const;
    bool browseAllowsFullDecode() const;

    const QImage& image() const noexcept { return m_image; }
    const QImage& transitionImage() const noexcept { return m_transitionImage; }
    double transitionOpacity() const noexcept { return m_transitionOpacity; }
    bool imageIsFullQuality() const noexcept { return m_imageIsFullQuality; }
    ResolvedArtworkPresence resolvedPresence() const noexcept { return m_resolvedPresence; }
    // Counts the loads started (the keyed load and revision reloads).
    quint64 loadGeneration() const noexcept { return m_loadGeneration; }

    // "No artwork" when disabled or missing, else "Loading artwork" while there is no image; empty with one.
    QString accessibleLabel() const;
    // The diagnostic presence border, when one is drawn.
    std::optional<QColor> presenceBorderColor() const;

    // The image filling rect (cropped, aspect kept) or the placeholder, clipped to the corner radius.
    void paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const;

    // Fill of the loading placeholder (the skeleton fill of the browse lists).
    static QColor loadingFillColor();

Q_SIGNALS:
    // Something drawn changed.
    void changed();

private:
    struct LoadTask {
        bool cancelled = false;
    };
    using TaskToken = std::shared_ptr<LoadTask>;
    using Next = std::function<void()>;
    using OptionalImage = std::optional<QImage>;

    bool isCurrent(const TaskToken& task, const QString& expectedAlbumKey) const;
    bool loadingAllowed() const;
    int taskPriority() const;
    // The preferred file and the representative track, looked up on the pool; `then` runs only while
    // the load is current.
    void candidateSourcePaths(const TaskToken& task, const QString& expectedAlbumKey,
                              std::function<void(QStringList)> then);

    void startKeyedTask();
    void cancelKeyedTask();
    void runReloadSequence(const TaskToken& task);
    void resetPresenceForReloadIfNeeded();
    void seedArtworkSynchronously();
    void loadThumbnail(const TaskToken& task, const QString& expectedAlbumKey);
    void extractFromCandidates(const TaskToken& task, const QString& expectedAlbumKey, QStringList candidates, int index);
    void finishBrowseLoad(const TaskToken& task, const QString& expectedAlbumKey,
                          std::optional<ResolvedArtworkPresence> presence);
    void loadBrowsePreviewFromDiskIfNeeded(const TaskToken& task, const QString& expectedAlbumKey, Next next);
    void upgradeToFullThumbnail(const TaskToken& task, const QString& expectedAlbumKey,
                                std::optional<ResolvedArtworkPresence> presence, Next next);
    void sharpenToFullIfNeeded();
    void loadFullThumbnailOnly(const TaskToken& task, const QString& expectedAlbumKey);
    void extractFullOnly(const TaskToken& task, const QString& expectedAlbumKey, QStringList candidates, int index);
    void fullOnlyThumbnail(const QString& albumKey, std::function<void(OptionalImage)> then);
    void applyFullOnlyImage(const QImage& image, ResolvedArtworkPresence presence);
    void performCrossfade(const QImage& image, LoadedImageQuality quality, std::optional<ResolvedArtworkPresence> presence);
    void setImage(const QImage& image, bool isFullQuality);
    void setPresence(ResolvedArtworkPresence presence);

    ArtworkBrowseLoader& m_loader;
    QPointer<BrowseArtworkEnvironment> m_environment;
    Inputs m_inputs;
    bool m_appeared = false;

    QImage m_image;
    QImage m_transitionImage;
    double m_transitionOpacity = 0;
    quint64 m_transitionID = 0;
    bool m_imageIsFullQuality = false;
    ResolvedArtworkPresence m_resolvedPresence = ResolvedArtworkPresence::pending;

    TaskToken m_keyedTask;
    quint64 m_loadGeneration = 0;
    QVariantAnimation* m_crossfadeAnimation = nullptr; // child
};

} // namespace kavro
