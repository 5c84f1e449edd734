// A Gaussian-like blur (three box passes) of an image, in place, for soft light and painted shadows.
#pragma once

#include <QImage>

namespace kavro {

// Radius in pixels, read as the Gaussian's standard deviation (half a platform shadow's blur
// radius). The image becomes premultiplied ARGB32; pixels beyond the edge count as transparent.
void blurImage(QImage& image, double radius);

// How many pixels away a source pixel still reaches the result of blurImage with this radius.
int blurReach(double radius);

} // namespace kavro
