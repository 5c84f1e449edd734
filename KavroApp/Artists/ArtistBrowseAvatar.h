// The round picture of an artist wherever artists show as tiles or headers (the artist grid and
// page, Home's artist row, Search's artist cells). It shows, first that applies: the user's custom
// image, a mosaic of up to four album covers (each cover drawn full size and cut to its slice of
// the disc), or the placeholder disc. An image dropped on it becomes the artist's custom image.
// Covers and custom images belong to the library model and the custom-art store; the avatar reads
// them, asks the model for covers it lacks and hands drops to the model. Main thread; the custom
// image is read and decoded on the artwork pool, and only the result of the latest load applies.
#pragma once

#include "KavroApp/Artists/ArtistAvatarPlaceholder.h"
#include "LibraryCore/Browse/AlbumSummary.h"

#include <functional>
#include <memory>
#include <optional>
#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

class QMimeData;
class QPainter;

namespace kavro {

class AlbumArtworkThumb;
class BrowseArtworkEnvironment;
class BrowseEnvironment;

class ArtistBrowseAvatar final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString artistName;                   // the key of covers and custom images without an id
        std::optional<qint64> browseArtistId; // the artist's browse id, when known
        double size = 0;                      // the diameter in points; the widget is that square
        ArtistAvatarLayout layout = ArtistAvatarLayout::standard;
        bool showsStrokeBorder = false;       // a thin light ring inside the edge
        bool acceptsImageDrop = false;        // a dropped image becomes the custom image
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };
    enum class Content { customImage, covers, placeholder };

    static constexpr int kMaximumCovers = 4;
    static inline const QString kDropToolTip =
        QStringLiteral("Drop an image to customize; right-click for Remove custom image");

    // Covers load with the host surface's artwork environment; the window's chrome one when none.
    ArtistBrowseAvatar(BrowseEnvironment& environment, Inputs inputs, QWidget* parent = nullptr);
    ArtistBrowseAvatar(BrowseEnvironment& environment, BrowseArtworkEnvironment& artwork, Inputs inputs,
                       QWidget* parent = nullptr);
    ~ArtistBrowseAvatar() override;

    const Inputs& inputs() const noexcept { return m_inputs; }
    // A reused tile: another artist restarts the custom-image and cover loads; a stale load is dropped.
    void setInputs(Inputs inputs);
    void setArtist(const QString& artistName, std::optional<qint64> browseArtistId);
    void setAvatarSize(double size);
    // The dark corner gradient over the picture, shown by hosts while the pointer is over it.
    void setHoverScrimVisible(bool visible);
    bool isHoverScrimVisible() const noexcept { return m_hoverScrimVisible; }

    // Name, "|", browse id in decimal (empty without one), "|", the model's custom-art revision.
    QString loadToken() const;
    // Name, "|", browse id or empty, "|", the resolved cover album keys joined by ",", "|", the
    // number of the model's artist-page albums.
    QString coverPrefetchToken() const;

    // The resolved cover albums, narrowed to those with cached artwork when any has it.
    static QList<AlbumSummary> chosenAlbums(const QList<AlbumSummary>& resolved,
                                            const std::function<bool(const AlbumSummary&)>& hasCachedArtwork);
    QList<AlbumSummary> chosenAlbums() const;
    // The covers drawn: the first four chosen albums.
    static QList<AlbumSummary> shownCovers(const QList<AlbumSummary>& resolved,
                                           const std::function<bool(const AlbumSummary&)>& hasCachedArtwork);
    // The slice rectangles for `count` covers in `rect`: 1 the rect, 2 halves, 3 a left half and two
    // right quarters, anything else four quarters. Origins of 2 to 4 are 0-based.
    static QList<QRectF> slices(int count, const QRectF& rect);

    Content content() const;
    const std::optional<QImage>& customImage() const noexcept { return m_customImage; }
    // The covers drawn, in slice order (at most four).
    QList<AlbumSummary> shownCoverAlbums() const;
    const std::vector<std::unique_ptr<AlbumArtworkThumb>>& coverThumbs() const noexcept { return m_coverThumbs; }
    bool isDropTarget() const noexcept { return m_isDropTarget; }
    // How often the disc's picture was composed (a frame that showed the same picture reuses it).
    int pictureCompositions() const noexcept { return m_compositions; }
    // Whether a drag carries something the avatar can take: image data or a local file URL.
    static bool carriesUsableImage(const QMimeData& mime);

    // Reads the custom image again (on the artwork pool); a load begun earlier no longer applies.
    void loadCustomImage();
    // Where the custom image comes from: by default the store's file, read and decoded on the
    // artwork pool. Tests hand futures they finish themselves.
    using CustomImageReader =
        std::function<QFuture<std::optional<QImage>>(const QString& artistName, std::optional<qint64> browseArtistId)>;
    void setCustomImageReaderForTesting(CustomImageReader reader);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A custom-image load finished and applied (with or without an image).
    void customImageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRectF disc() const;
    bool insideDisc(const QPointF& point) const;
    void refresh();
    void syncCoverThumbs(const QList<AlbumSummary>& albums);
    void runTokenTasks();
    void setDropTarget(bool target);
    bool albumHasCachedArtwork(const AlbumSummary& album) const;
    // Something the picture may show changed: the next frame composes it again if it differs.
    void invalidatePicture();
    void paintPicture(QPainter& painter, const QRectF& circle);
    // What the composed disc shows at a device pixel ratio; equal keys draw the same picture.
    QList<qint64> pictureKey(qreal dpr) const;

    BrowseEnvironment& m_environment;
    BrowseArtworkEnvironment& m_artwork;
    Inputs m_inputs;
    bool m_hoverScrimVisible = false;
    bool m_isDropTarget = false;

    std::optional<QImage> m_customImage;
    CustomImageReader m_reader;
    quint64 m_customLoadGeneration = 0; // a load applies only while it is the latest
    std::optional<QString> m_loadedToken;   // the loadToken the last load ran for
    std::optional<QString> m_prefetchedToken; // the coverPrefetchToken the last prefetch check ran for

    std::vector<std::unique_ptr<AlbumArtworkThumb>> m_coverThumbs; // one per shown cover, in slice order
    // The picture cut to the circle, kept across frames: scrolling repaints every avatar, and
    // composing full-size covers under a round clip is the dear part of a frame.
    QPixmap m_picture;
    QList<qint64> m_pictureKey; // what m_picture was composed from; empty before the first
    qint64 m_themeGeneration = 0;
    int m_compositions = 0;
};

} // namespace kavro
