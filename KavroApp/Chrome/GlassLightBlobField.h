// Soft coloured light behind glass chips: a list of blurred, rotated ellipses painted once into a
// cached image. Widgets cannot blur what lies behind them, so the light is drawn, not sampled.
// Main thread (the field is a widget; rendering the image is pure).
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QWidget>

namespace kavro {

struct GlassLightBlob {
    int id = 0;
    QColor color;
    // Fractions of the field's width (widthScale, offsetXScale) or height (heightScale, offsetYScale).
    double widthScale = 0;
    double heightScale = 0;
    double rotation = 0; // degrees, about the ellipse's centre
    double offsetXScale = 0; // from the field's centre; positive moves right
    double offsetYScale = 0; // positive moves down
    double blur = 0; // radius in points

    bool operator==(const GlassLightBlob&) const = default;
};

namespace GlassLightBlobs {

// The blobs in list order (first at the back) over a transparent image of `size` logical points.
QImage render(const QList<GlassLightBlob>& blobs, QSize size, qreal devicePixelRatio = 1.0);

} // namespace GlassLightBlobs

// One field's image, kept until the size, the device pixel ratio or the blob list (which carries
// the theme's colours) changes. Painters that clip or layer the light themselves hold one of these.
class GlassLightBlobCache {
public:
    const QImage& image(const QList<GlassLightBlob>& blobs, QSize size, qreal devicePixelRatio);
    int renderCount() const noexcept { return m_renderCount; }

private:
    QList<GlassLightBlob> m_blobs;
    QSize m_size;
    qreal m_ratio = 0;
    QImage m_image;
    int m_renderCount = 0;
};

// Fills its rectangle with the blobs, drawn from a GlassLightBlobCache.
class GlassLightBlobField final : public QWidget {
    Q_OBJECT
public:
    explicit GlassLightBlobField(QList<GlassLightBlob> blobs = {}, QWidget* parent = nullptr);

    const QList<GlassLightBlob>& blobs() const noexcept { return m_blobs; }
    // Repaints only when the list differs (a theme change brings new colours).
    void setBlobs(QList<GlassLightBlob> blobs);
    int renderCount() const noexcept { return m_cache.renderCount(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<GlassLightBlob> m_blobs;
    GlassLightBlobCache m_cache;
};

} // namespace kavro
