/*
 * Paints a one-line preview and runs a copy drag with it, blocking until the drop or cancellation.
 */
#include "KavroApp/Support/DeviceLibraryDrag.h"

#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace kavro {

QPixmap DeviceLibraryDrag::preview(const QString& text, const QFont& font, const QColor& ink, qreal devicePixelRatio)
{
    const QFontMetricsF metrics(font);
    // The text is capped at 320 with 8 of padding on each side: a 500-wide text gives a plate 336
    // wide and is elided to 320.
    const QSizeF size(std::min(metrics.horizontalAdvance(text), 320.0) + 16, metrics.height() + 16);
    // Allocated in device pixels, 672 across for that plate at ratio 2; setting the ratio next
    // lets the painting below use logical units.
    QPixmap pixmap((size * devicePixelRatio).toSize());
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Light ink gets a black plate and dark ink a white one, so the text stays legible over
    // whatever it is dragged across.
    QColor plate = ink.lightnessF() > 0.5 ? QColor(0, 0, 0) : QColor(255, 255, 255);
    plate.setAlphaF(0.78f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plate);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size), 6, 6);
    painter.setFont(font);
    painter.setPen(ink);
    const QRectF line(QPointF(8, 8), size - QSizeF(16, 16));
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(text, Qt::ElideRight, line.width()));
    return pixmap;
}

void DeviceLibraryDrag::run(QWidget* source, QMimeData* data, const DeviceLibraryDropPayloadList& items,
                            const QString& previewText, const QFont& font, const QColor& ink)
{
    items.writeTo(*data);
    // Text already in the data is kept.
    if (!data->hasText())
        data->setText(previewText);
    auto* drag = new QDrag(source);
    // The drag takes ownership of the data here.
    drag->setMimeData(data);
    drag->setPixmap(preview(previewText, font, ink, source->devicePixelRatioF()));
    drag->exec(Qt::CopyAction);
}

} // namespace kavro
