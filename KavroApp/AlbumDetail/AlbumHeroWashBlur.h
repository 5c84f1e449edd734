// The picture of the album page's hero wash: the album's artwork scaled to fill the wash, darkened
// by a top-to-bottom gradient, clipped to the wash and blurred heavily. Qt has no blur material, so
// the blur is three box blurs per axis (a close Gaussian) over a downscaled copy; pixels outside the
// wash count as transparent, so the edges fade out instead of smearing the edge colour. Costly:
// run it on a worker. Pure; any thread.
#pragma once

#include <array>
#include <QColor>
#include <QImage>
#include <QSize>

namespace kavro::AlbumHeroWashBlur {

// The wash's blur, a Gaussian standard deviation in points.
inline constexpr double heavyBlurRadius = 48;
// The blurred copy is drawn at this fraction of the wash's size and scaled up when painted: a blur
// this wide loses nothing to the coarser grid.
inline constexpr double workingScale = 1.0 / 8;

// Odd box widths whose three passes add up to a Gaussian of this standard deviation (pixels).
std::array<int, 3> boxWidthsForGaussian(double sigma);

// The image converted to premultiplied ARGB and blurred in both axes by the three boxes; same size.
QImage blurred(const QImage& image, double sigma);

// The blurred wash picture for a wash of washSize points: artwork scaled to fill without distortion,
// the dark neutral shade, blurred by heavyBlurRadius. Its size is washSize times workingScale
// (at least one pixel each way); a null artwork or an empty wash gives a null image.
QImage render(const QImage& artwork, QSize washSize);

} // namespace kavro::AlbumHeroWashBlur
