// Small pieces the browse surfaces paint around cover art: the two-layer soft lift shadow behind a
// cover, the dark gradient from the two bottom corners shown while the pointer is over it, the
// setting that tells album tiles to abbreviate "Various Artists", and the sync of a surface's play
// offer to the dock menu. Painting is main thread; the shadow's blurred image is cached per size.
#pragma once

#include <functional>
#include <QRectF>
#include <QString>

class QPainter;

namespace kavro {

class SettingsStore;

struct ArtworkCoverSoftLiftShadow {
    double cornerRadius = 0;
    double primaryOpacity = 0;
    double primaryRadius = 0;
    double primaryYOffset = 0;
    double secondaryOpacity = 0;
    double secondaryRadius = 0;
    double secondaryYOffset = 0;

    friend bool operator==(const ArtworkCoverSoftLiftShadow&, const ArtworkCoverSoftLiftShadow&) = default;

    // How far the shadow reaches outside the cover.
    double margin() const;
    // Paints the shadow of a cover occupying `cover` (the cover itself is not drawn). Under an opaque
    // cover the part it hides, all but its rounded edge, is left out: the same pixels, less blending.
    void paint(QPainter& painter, const QRectF& cover, bool coverIsOpaque = false) const;
    // Blurs the shadow of a cover of this size now (it is kept per size), so the paint that needs it
    // is a blit: a grid calls it when it lays out, an event apart from its first paint.
    void prepare(const QSizeF& cover) const;
    // The same on a worker, for a size a paint will soon need (a tile-size slider step): a newer
    // request drops an older one not yet begun.
    void prepareOnWorker(const QSizeF& cover) const;
    // The shadow of a cover of this size is made and kept.
    bool isPrepared(const QSizeF& cover) const;
};

struct ArtworkHoverCornerScrim {
    bool isVisible = false;
    double extentFraction = 0.54;
    double peakOpacity = 0.5;

    // The gradient radius: extentFraction of the shorter side.
    double radius(const QRectF& artwork) const;
    // Paints over the artwork rect; nothing when not visible or peakOpacity is 0.
    void paint(QPainter& painter, const QRectF& artwork) const;
};

namespace BrowseAlbumPresentationPreferences {

inline const QString kAbbreviateVariousArtistsKey = QStringLiteral("browseVariousArtistsAbbreviateArtistLabel");
// The stored Boolean; false when absent. Read on every call.
bool resolvedAbbreviateVariousArtistsArtistLabel(const SettingsStore& settings);

} // namespace BrowseAlbumPresentationPreferences

} // namespace kavro
