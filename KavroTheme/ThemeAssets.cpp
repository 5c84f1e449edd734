/*
 * Serves fonts and symbol icons from the compiled-in resources. A symbol name is looked up in a
 * table parsed once, its SVG is rendered to a mask in black, and the requested colour is then
 * painted through that mask and the result cached as a pixmap. Icons go the same way: their engine
 * calls symbolPixmap at paint time with the size and pixel ratio of the surface. The resources
 * must be registered before the first read, so both the table and the font loader do that
 * themselves.
 */
#include "KavroTheme/ThemeAssets.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QSvgRenderer>

// The resources live in a static library: the linker keeps them only when something names them.
static void initUiAssets() { Q_INIT_RESOURCE(KavroUiAssets); }

namespace kavro::ThemeAssets {

namespace {

const QString resourceRoot = QStringLiteral(":/kavro/ui/");

struct SymbolTable {
    QStringList names;
    QHash<QString, QString> files;
};

const SymbolTable& symbolTable()
{
    // A function-local static, so a failed read is kept as well: the table then stays empty and
    // every symbol is unknown until the process ends.
    static const SymbolTable table = [] {
        initUiAssets();
        SymbolTable t;
        QFile file(resourceRoot + QStringLiteral("SymbolTable.tsv"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            qWarning("Symbol table missing from the bundled assets");
            return t;
        }
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char('\t'));
            // Skips blank lines, such as the one after a final newline, which split into a single
            // field.
            if (fields.size() < 2 || fields[0].isEmpty())
                continue;
            t.names.append(fields[0]);
            t.files.insert(fields[0], resourceRoot + QStringLiteral("icons/") + fields[1] + QStringLiteral(".svg"));
        }
        return t;
    }();
    return table;
}

struct SvgParts {
    QString header;          // the <svg ...> opening tag
    QStringList elements;    // its shape elements, in order
};

SvgParts splitSvg(const QString& svg)
{
    static const QRegularExpression headerRe(QStringLiteral("<svg\\b[^>]*>"));
    // Only self-closing shapes are picked up; group tags and their attributes are dropped.
    static const QRegularExpression elementRe(
        QStringLiteral("<(path|circle|rect|line|polyline|polygon|ellipse)\\b[^>]*/>"));
    SvgParts parts;
    parts.header = headerRe.match(svg).captured(0);
    for (auto it = elementRe.globalMatch(svg); it.hasNext();)
        parts.elements.append(it.next().captured(0));
    return parts;
}

QByteArray joinSvg(const QString& header, const QStringList& elements)
{
    // Reusing the original header keeps the view box and inherited stroke settings, so parts
    // rendered separately still line up.
    return (header + elements.join(QLatin1Char('\n')) + QStringLiteral("</svg>")).toUtf8();
}

QImage render(const QByteArray& svg, int px)
{
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, px, px));
    return image;
}

// A filled symbol: the largest shapes are filled; marks lying inside them are cut out, marks
// outside them (a speaker's waves) are stroked as usual.
QImage renderFilled(const QString& svg, int px)
{
    static const QRegularExpression fillAttr(QStringLiteral("\\sfill=\"[^\"]*\""));
    SvgParts parts = splitSvg(svg);
    QStringList tagged;
    for (int i = 0; i < parts.elements.size(); ++i) {
        QString e = parts.elements[i];
        const int space = e.indexOf(QLatin1Char(' '));
        // Temporary ids let the renderer report each shape's bounds: the first path becomes <path
        // id="e0" ...>.
        e.insert(space, QStringLiteral(" id=\"e%1\"").arg(i));
        tagged.append(e);
    }
    QSvgRenderer measure(joinSvg(parts.header, tagged));
    QList<QRectF> bounds;
    double largest = 0;
    for (int i = 0; i < tagged.size(); ++i) {
        bounds.append(measure.boundsOnElement(QStringLiteral("e%1").arg(i)));
        largest = std::max(largest, bounds.last().width() * bounds.last().height());
    }
    QStringList filled, inside, outside;
    QList<QRectF> filledBounds;
    for (int i = 0; i < tagged.size(); ++i)
        if (bounds[i].width() * bounds[i].height() > 0.5 * largest) {
            // Shapes count as large when their bounding box exceeds half the largest area: beside
            // a 20 x 20 circle (400), a 12 x 8 mark (96) is not filled.
            QString e = parts.elements[i];
            // The old fill has to go first, as a repeated attribute would make the XML invalid.
            e.remove(fillAttr);
            e.insert(e.indexOf(QLatin1Char(' ')), QStringLiteral(" fill=\"#000\""));
            filled.append(e);
            // Half a unit of slack lets marks that touch the outline still count as inside.
            filledBounds.append(bounds[i].adjusted(-0.5, -0.5, 0.5, 0.5));
        }
    for (int i = 0; i < tagged.size(); ++i) {
        if (bounds[i].width() * bounds[i].height() > 0.5 * largest)
            continue;
        const bool within = std::any_of(filledBounds.begin(), filledBounds.end(),
                                        [&](const QRectF& f) { return f.contains(bounds[i]); });
        (within ? inside : outside).append(parts.elements[i]);
    }
    QImage image = render(joinSvg(parts.header, filled), px);
    QPainter painter(&image);
    // Erases the filled shape wherever an inner mark has coverage. The outer marks are drawn after
    // the cut and in the normal mode, so they add to the image instead.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    painter.drawImage(0, 0, render(joinSvg(parts.header, inside), px));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(0, 0, render(joinSvg(parts.header, outside), px));
    return image;
}

// Renders at paint time rather than holding fixed pixmaps, so an icon stays sharp at any size and
// pixel ratio.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor color) : m_name(std::move(name)), m_color(std::move(color)) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        // Symbols are square: in a 30 x 20 rectangle the side is 20 and the symbol starts 5 in
        // from the left.
        const int side = std::min(rect.width(), rect.height());
        QColor color = m_color;
        // The dimmed colour has its own alpha, and so its own cache entry.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.35f);
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap pixmap = symbolPixmap(m_name, side, color, dpr);
        painter->drawPixmap(QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2,
                                  side, side),
                            pixmap);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new SymbolIconEngine(m_name, m_color); }

private:
    QString m_name;
    QColor m_color;
};

} // namespace

bool ensureFontsLoaded()
{
    // Runs once and keeps its result. A face that fails doesn't stop the loop, so the remaining
    // ones are still registered.
    static const bool loaded = [] {
        initUiAssets();
        bool ok = true;
        // Geist Mono gives track tables digits of one width (Qt has no tabular-figures switch).
        for (const char* face : {"Geist-Regular", "Geist-Medium", "Geist-SemiBold", "Geist-Bold", "GeistMono-Regular"}) {
            const QString path = resourceRoot + QStringLiteral("fonts/%1.ttf").arg(QLatin1String(face));
            if (QFontDatabase::addApplicationFont(path) < 0) {
                qWarning("Could not load the bundled font %s", qPrintable(path));
                ok = false;
            }
        }
        return ok;
    }();
    return loaded;
}

QStringList symbolNames() { return symbolTable().names; }

std::optional<QString> symbolSvgPath(const QString& symbolName)
{
    const auto& files = symbolTable().files;
    const auto it = files.constFind(symbolName);
    if (it == files.constEnd())
        return std::nullopt;
    return *it;
}

QFont uiFont(double pixels, QFont::Weight weight)
{
    QFont font(fontFamily);
    // Qt doesn't accept a pixel size of 0, so 0.3 becomes 1, while 12.5 rounds to 13.
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

QPixmap symbolPixmap(const QString& symbolName, int side, const QColor& color, qreal devicePixelRatio)
{
    // Painted surfaces ask on every paint; an SVG render costs more than the rest of a tile.
    const QString key = QStringLiteral("kavro-symbol/%1/%2/%3/%4").arg(symbolName).arg(side).arg(color.rgba()).arg(devicePixelRatio);
    QPixmap cached;
    // The key covers name, side, colour with alpha and pixel ratio, everything the drawing depends
    // on; a new input that alters the result must join it.
    if (QPixmapCache::find(key, &cached))
        return cached;
    const std::optional<QString> path = symbolSvgPath(symbolName);
    // Failures return a null pixmap and are not cached.
    if (!path || side <= 0)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The outlines stroke currentColor: draw them in black, then paint the colour through them.
    const QString svg = QString::fromUtf8(file.readAll()).replace(QStringLiteral("currentColor"), QStringLiteral("#000"));
    // Rendering is in device pixels: side 16 at ratio 1.5 gives 24.
    const int px = std::max(1, int(std::lround(side * devicePixelRatio)));
    QImage image = symbolName.endsWith(QStringLiteral(".fill")) ? renderFilled(svg, px) : render(svg.toUtf8(), px);
    {
        QPainter painter(&image);
        // Keeps the mask's coverage and replaces its black, so soft edges survive and a
        // translucent colour gives a translucent symbol.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(std::move(image));
    // Set before caching, so that cached copies also draw at the logical size.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

QIcon symbolIcon(const QString& symbolName, const QColor& color)
{
    if (!symbolSvgPath(symbolName))
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new SymbolIconEngine(symbolName, color));
}

} // namespace kavro::ThemeAssets
