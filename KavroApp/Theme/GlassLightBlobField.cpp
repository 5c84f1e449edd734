/*
 * Draws the stored blobs as flat, borderless ellipses in list order, so a later blob lies over an
 * earlier one.
 */
#include "KavroApp/Theme/GlassLightBlobField.h"

#include <QPainter>

namespace kavro {

void GlassLightBlobField::setBlobs(QList<GlassLightBlob> blobs)
{
    m_blobs = std::move(blobs);
}

void GlassLightBlobField::paint(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const GlassLightBlob& blob : m_blobs) {
        painter.save();
        // Offsets count from the rect's centre: 0.25 across a 200-wide rect moves the blob 50 to
        // the right.
        painter.translate(rect.center() + QPointF(blob.offsetXScale * rect.width(), blob.offsetYScale * rect.height()));
        painter.rotate(blob.rotation);
        painter.setBrush(blob.color);
        const QSizeF size(blob.widthScale * rect.width(), blob.heightScale * rect.height());
        painter.drawEllipse(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size));
        painter.restore();
    }
    painter.restore();
}

} // namespace kavro
