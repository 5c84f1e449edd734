/*
 * Draws blurred ellipses into an image and reuses it between paints. paintEvent asks the cache,
 * which calls render only when an input differs, so setBlobs just stores the new list and requests
 * a repaint.
 */
#include "KavroApp/Chrome/GlassLightBlobField.h"
#include "KavroApp/Support/ImageBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <QPainter>
#include <QPaintEvent>
#include <vector>

namespace kavro {

namespace GlassLightBlobs {

QImage render(const QList<GlassLightBlob>& blobs, QSize size, qreal devicePixelRatio)
{
    const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
    QImage field(pixels, QImage::Format_ARGB32_Premultiplied);
    field.fill(Qt::transparent);
    // An empty size makes a null image, which a painter cannot draw on.
    if (pixels.isEmpty())
        return field;
    QPainter painter(&field);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double width = pixels.width();
    const double height = pixels.height();
    for (const GlassLightBlob& blob : blobs) {
        // Each blob is blurred on its own layer: the radii differ from blob to blob.
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter ellipse(&layer);
            ellipse.setRenderHint(QPainter::Antialiasing);
            ellipse.setPen(Qt::NoPen);
            ellipse.setBrush(blob.color);
            // The origin moves to the ellipse's centre before the rotation, so the blob turns
            // about itself. In a field of 200 by 100 pixels, offsets of 0.25 and -0.5 put the
            // centre at (150, 0).
            ellipse.translate(width / 2 + blob.offsetXScale * width, height / 2 + blob.offsetYScale * height);
            ellipse.rotate(blob.rotation);
            const double w = blob.widthScale * width;
            const double h = blob.heightScale * height;
            ellipse.drawEllipse(QRectF(-w / 2, -h / 2, w, h));
        }
        // The inner painter has ended by now, so the layer is free to be changed. The radius is in
        // points: 20 at a ratio of 2 blurs by 40 pixels.
        blurImage(layer, blob.blur * devicePixelRatio);
        painter.drawImage(0, 0, layer);
    }
    painter.end();
    // Set only after painting, as the code above works in device pixels and a ratio on the image
    // would scale its drawing.
    field.setDevicePixelRatio(devicePixelRatio);
    return field;
}

} // namespace GlassLightBlobs

const QImage& GlassLightBlobCache::image(const QList<GlassLightBlob>& blobs, QSize size, qreal devicePixelRatio)
{
    // The returned reference is to the one stored image, which a later call with other inputs
    // replaces.
    if (m_image.isNull() || size != m_size || devicePixelRatio != m_ratio || blobs != m_blobs) {
        m_blobs = blobs;
        m_size = size;
        m_ratio = devicePixelRatio;
        m_image = GlassLightBlobs::render(blobs, size, devicePixelRatio);
        ++m_renderCount;
    }
    return m_image;
}

GlassLightBlobField::GlassLightBlobField(QList<GlassLightBlob> blobs, QWidget* parent)
    : QWidget(parent), m_blobs(std::move(blobs))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GlassLightBlobField::setBlobs(QList<GlassLightBlob> blobs)
{
    if (blobs == m_blobs)
        return;
    m_blobs = std::move(blobs);
    update();
}

void GlassLightBlobField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_cache.image(m_blobs, size(), devicePixelRatioF()));
}

} // namespace kavro
