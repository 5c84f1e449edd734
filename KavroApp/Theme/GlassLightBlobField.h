// Soft light blobs behind glass tiles, painted once into a cached image per size, theme and scheme.
// Main thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>

class QPainter;

namespace kavro {

struct GlassLightBlob {
    int id = 0;
    QColor color;
    double widthScale = 0;
    double heightScale = 0;
    double rotation = 0; // degrees
    double offsetXScale = 0;
    double offsetYScale = 0;
    double blur = 0; // points
    friend bool operator==(const GlassLightBlob&, const GlassLightBlob&) = default;
};

class GlassLightBlobField {
public:
    void setBlobs(QList<GlassLightBlob> blobs);
    const QList<GlassLightBlob>& blobs() const noexcept { return m_blobs; }
    void paint(QPainter& painter, const QRectF& rect);

private:
    QList<GlassLightBlob> m_blobs;
};

} // namespace kavro
