/*
 * Draws each filter shape's response as a tiny line icon, straight into a widget or into cached
 * pixmaps. The curve samples come from one table, samplePoint turns them into icon coordinates,
 * and paint is the one drawing routine behind both the widget and make. A menu row is composed
 * from make's pixmap plus an optional check mark. The two pixmap caches are process-wide statics
 * without locks.
 */
#include "KavroApp/Equalizer/ParametricEQFilterIcon.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>

#include "KavroTheme/ThemeAssets.h"

namespace kavro {

namespace {

// log10(30000) - 1: 10 Hz at the left edge, 30 kHz at the right.
constexpr double iconFrequencySpan = 3.4771212547196626;

double eqIconPixelRatio()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

std::map<std::pair<QString, QString>, QPixmap>& plainIconCache()
{
    static std::map<std::pair<QString, QString>, QPixmap> cache;
    return cache;
}

std::map<std::tuple<QString, QString, bool>, QPixmap>& menuRowIconCache()
{
    static std::map<std::tuple<QString, QString, bool>, QPixmap> cache;
    return cache;
}

} // namespace

ParametricEQFilterIcon::ParametricEQFilterIcon(ParametricEQFilterType filterType, const QColor& color, QWidget* parent)
    : QWidget(parent), m_filterType(filterType), m_color(color)
{
    setFixedSize(iconWidth, iconHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks pass through the icon to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ParametricEQFilterIcon::setFilterType(ParametricEQFilterType type)
{
    if (type == m_filterType)
        return;
    m_filterType = type;
    update();
}

void ParametricEQFilterIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

// The table is built on the first call and is constant afterwards, so the returned references stay
// valid. A type missing from it gets the empty list, which paint draws as nothing.
const QList<ParametricEQCurveSample>& ParametricEQFilterIcon::cachedSamples(ParametricEQFilterType type)
{
    static const std::map<ParametricEQFilterType, QList<ParametricEQCurveSample>> table = [] {
        std::map<ParametricEQFilterType, QList<ParametricEQCurveSample>> built;
        for (ParametricEQFilterType t : allParametricEQFilterTypes())
            built[t] = ParametricEQCurve::iconSamples(t);
        return built;
    }();
    static const QList<ParametricEQCurveSample> none;
    const auto it = table.find(type);
    return it == table.end() ? none : it->second;
}

// Maps a log frequency across the width and -12 to +12 dB over the height less one pixel at top
// and bottom. At 14 x 10 the plot is 8 tall and its bottom lies at 9, so 0 dB gives 9 - 8 * 12 /
// 24 = 5 and +12 dB gives 1. Larger magnitudes are not clamped. Frequencies under 1 Hz count as 1,
// which keeps the logarithm finite.
QPointF ParametricEQFilterIcon::samplePoint(const ParametricEQCurveSample& sample, double w, double h)
{
    const double width = std::max(w, 1.0);
    const double plot = std::max(h - 2.0, 1.0);
    const double bottom = plot + 1.0;
    const double x = width * (std::log10(std::max(sample.frequencyHz, 1.0)) - 1.0) / iconFrequencySpan;
    const double y = bottom + plot * (sample.magnitudeDB + 12.0) / -24.0;
    return {x, y};
}

void ParametricEQFilterIcon::paint(QPainter& painter, const QRectF& rect, const QList<ParametricEQCurveSample>& samples,
                                   const QColor& color)
{
    if (samples.size() < 2)
        return;
    const double w = std::max(rect.width(), 1.0);
    const double plot = std::max(rect.height() - 2.0, 1.0);
    // Has to agree with samplePoint's 0 dB: for a height of 10 both give 5.
    const double zeroY = plot + 1.0 - plot / 2.0;
    painter.save();
    painter.translate(rect.topLeft());
    painter.setRenderHint(QPainter::Antialiasing);
    QColor zeroColor = color;
    // Scales the colour's own alpha, so a translucent accent gets a fainter zero line too.
    zeroColor.setAlphaF(float(color.alphaF() * 0.28));
    painter.setPen(QPen(zeroColor, 0.75, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(0, zeroY), QPointF(w, zeroY));
    QPainterPath path(samplePoint(samples.first(), rect.width(), rect.height()));
    for (qsizetype i = 1; i < samples.size(); ++i)
        path.lineTo(samplePoint(samples[i], rect.width(), rect.height()));
    painter.setPen(QPen(color, 1.25, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void ParametricEQFilterIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), cachedSamples(m_filterType), m_color);
}

namespace ParametricEQFilterIconImage {

QString colorKey(const QColor& accent)
{
    // Converted first, so a colour given in another model, such as HSV, is keyed by its RGB value.
    // Opaque red gives "1.000-0.000-0.000-1.000".
    const QColor rgb = accent.toRgb();
    char text[64];
    std::snprintf(text, sizeof text, "%.3f-%.3f-%.3f-%.3f", rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
    return QString::fromLatin1(text);
}

QPixmap make(ParametricEQFilterType filterType, const QColor& accent)
{
    const std::pair key{toText(filterType), colorKey(accent)};
    auto& cache = plainIconCache();
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    const double ratio = eqIconPixelRatio();
    // Rounded up so that a fractional ratio cuts off no edge: at 1.25 the 14 x 10 icon takes 18 x
    // 13 device pixels.
    QPixmap image(QSize(int(std::ceil(ParametricEQFilterIcon::iconWidth * ratio)),
                        int(std::ceil(ParametricEQFilterIcon::iconHeight * ratio))));
    image.setDevicePixelRatio(ratio);
    // A new pixmap starts with undefined contents, so it is cleared before anything is drawn.
    image.fill(Qt::transparent);
    {
        // Lives in its own block so that painting has ended before the pixmap is copied into the
        // cache.
        QPainter painter(&image);
        ParametricEQFilterIcon::paint(painter, QRectF(0, 0, ParametricEQFilterIcon::iconWidth, ParametricEQFilterIcon::iconHeight),
                                      ParametricEQFilterIcon::cachedSamples(filterType), accent);
    }
    cache.emplace(key, image);
    return image;
}

// Takes the icon from make, so a miss here may fill the plain cache as well. The row inherits the
// icon's pixel ratio.
QPixmap menuRow(ParametricEQFilterType filterType, const QColor& accent, bool isSelected)
{
    const std::tuple key{toText(filterType), colorKey(accent), isSelected};
    auto& cache = menuRowIconCache();
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    const QPixmap icon = make(filterType, accent);
    const double ratio = icon.devicePixelRatio();
    QPixmap row(QSize(int(std::ceil(rowWidth * ratio)), int(std::ceil(rowHeight * ratio))));
    row.setDevicePixelRatio(ratio);
    row.fill(Qt::transparent);
    {
        QPainter painter(&row);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Placed as in a y-up row of 16: the mark's box at y 2.5 and the icon's at y 3, both centred.
        if (isSelected) {
            const QColor label = QGuiApplication::palette().color(QPalette::WindowText);
            const QPixmap mark = ThemeAssets::symbolPixmap(QStringLiteral("checkmark"), 11, label, ratio);
            // Turns the y-up placement into Qt's y-down: 16 - 2.5 - 11 puts the top of the mark at
            // 2.5.
            painter.drawPixmap(QRectF(1.5, rowHeight - 2.5 - 11, 11, 11), mark, QRectF(mark.rect()));
        }
        // The top is 16 - 3 - 10 = 3, and 18 + 14 = 32 brings the icon flush with the row's right
        // edge.
        painter.drawPixmap(QRectF(18, rowHeight - 3 - ParametricEQFilterIcon::iconHeight, ParametricEQFilterIcon::iconWidth,
                                  ParametricEQFilterIcon::iconHeight),
                           icon, QRectF(icon.rect()));
    }
    cache.emplace(key, row);
    return row;
}

// Pixmaps already handed out stay valid, because QPixmap shares its data by reference count.
void clearMenuRowCache() { menuRowIconCache().clear(); }
int cacheSize() { return int(plainIconCache().size()); }
int menuRowCacheSize() { return int(menuRowIconCache().size()); }

} // namespace ParametricEQFilterIconImage

} // namespace kavro
