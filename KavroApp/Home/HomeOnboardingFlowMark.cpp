/*
 * Draws the onboarding mark, three glass chips joined by chevrons, and keeps repeated paints
 * cheap. The mark sets up the row and gives each chip a step, which selects its light blobs, and a
 * callback that draws its symbol or logo. A chip paints all its layers into one image and copies
 * that to the screen until the theme, its size or the pixel ratio changes. Assistive technologies
 * see the row as a single graphic, which depends on an accessibility factory being installed
 * before the mark gets its name.
 */
#include "KavroApp/Home/HomeOnboardingFlowMark.h"
#include "KavroApp/Support/ImageBlur.h"

#include "KavroApp/Chrome/KavroHeroLogo.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/KavroGlassChromePalette.h"
#include "KavroTheme/PaintBlit.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

// Names a colour role instead of a colour, so the static tables below serve any theme;
// flowTintColor() resolves the role when the blobs are made.
enum class FlowTint { white, accent, border, foreground };

// One light blob. dark and light are the tint's opacity in each colour scheme, and the other
// numbers go unchanged into GlassLightBlob. The tables fill the fields by position, so reordering
// them changes the picture without a compile error.
struct FlowBlobRow {
    FlowTint tint;
    double dark, light;
    double widthScale, heightScale, rotation, offsetXScale, offsetYScale, blur;
};

// The tables are built on the first call and then shared by reference. Row order matters, since
// glassBlobs() numbers the blobs from it.
const QList<FlowBlobRow>& flowBlobRows(HomeOnboardingFlowStep step)
{
    using T = FlowTint;
    static const QList<FlowBlobRow> folder{
        {T::white, 0.17, 0.26, 0.82, 0.34, -24, -0.12, -0.26, 7},
        {T::accent, 0.16, 0.11, 0.28, 0.92, 11, -0.34, 0.05, 11},
        {T::accent, 0.09, 0.06, 0.46, 0.22, -38, -0.20, 0.18, 9},
        {T::white, 0.05, 0.08, 0.42, 0.16, 18, 0.18, 0.30, 8},
    };
    static const QList<FlowBlobRow> grid{
        {T::foreground, 0.075, 0.05, 0.34, 0.24, -14, -0.24, -0.24, 6},
        {T::foreground, 0.075, 0.05, 0.30, 0.22, 9, 0.04, -0.20, 7},
        {T::foreground, 0.075, 0.05, 0.32, 0.26, -6, 0.28, -0.16, 6},
        {T::foreground, 0.075, 0.05, 0.28, 0.24, 16, -0.22, 0.18, 7},
        {T::foreground, 0.075, 0.05, 0.34, 0.28, -11, 0.02, 0.22, 6},
        {T::foreground, 0.075, 0.05, 0.30, 0.22, 7, 0.26, 0.26, 7},
        {T::accent, 0.09, 0.06, 0.52, 0.38, -18, 0.02, 0.04, 14},
        {T::white, 0.06, 0.09, 0.88, 0.14, 42, 0.08, -0.02, 10},
        {T::white, 0.05, 0.08, 0.14, 0.90, -31, -0.04, 0.04, 11},
    };
    static const QList<FlowBlobRow> kavro{
        {T::accent, 0.16, 0.11, 0.72, 0.46, 28, 0.20, 0.28, 12},
        {T::accent, 0.09, 0.06, 0.38, 0.30, -16, 0.28, 0.12, 9},
        {T::border, 0.14, 0.10, 0.34, 0.24, 8, -0.22, -0.14, 8},
        {T::white, 0.12, 0.18, 0.62, 0.28, -8, -0.04, -0.28, 7},
        {T::white, 0.06, 0.10, 0.22, 0.22, 22, -0.26, -0.08, 5},
    };
    switch (step) {
    case HomeOnboardingFlowStep::folder: return folder;
    case HomeOnboardingFlowStep::grid: return grid;
    case HomeOnboardingFlowStep::kavro: return kavro;
    }
    // Reached only by a value outside the three steps, which then gets the folder's blobs.
    return folder;
}

QColor flowTintColor(FlowTint tint, const ThemeTokens& theme)
{
    switch (tint) {
    case FlowTint::white: return Qt::white;
    case FlowTint::accent: return theme.accent;
    case FlowTint::border: return theme.border;
    case FlowTint::foreground: return theme.foreground;
    }
    return Qt::white;
}

// A symbol centred in the chip at `fraction` of its side.
HomeFlowGlassChip::Content flowSymbol(const QString& name, double fraction)
{
    // Captures by value because the chip keeps this callback long after flowSymbol() has returned.
    return [name, fraction](QPainter& painter, const QRectF& chip, const ThemeTokens& theme, ColorScheme) {
        // Rounded to whole units: a chip 72 wide at 0.38 gives 27.36, so the symbol is asked for
        // at 27.
        const int side = int(std::lround(chip.width() * fraction));
        const qreal ratio = painter.device()->devicePixelRatioF();
        const QPixmap symbol = ThemeAssets::symbolPixmap(name, side, theme.foreground, ratio);
        // A pixmap reports its size in device pixels. Dividing by its own ratio gives the size to
        // centre with: 54 pixels at a ratio of 2 take up 27.
        const QSizeF logical = QSizeF(symbol.size()) / symbol.devicePixelRatio();
        painter.drawPixmap(QRectF(chip.center() - QPointF(logical.width() / 2, logical.height() / 2), logical), symbol,
                           QRectF(symbol.rect()));
    };
}

// The chevron between chips: body text size, semibold look, muted at 0.8.
class FlowChevron final : public QWidget {
public:
    FlowChevron(ThemeController& theme, QWidget* parent) : QWidget(parent), m_theme(theme)
    {
        const int side = ThemeStyles::metrics(TextStyle::Body).pixelSize;
        setFixedSize(side, side);
        connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Fetched on each paint with the current colour and pixel ratio, so a theme change needs
        // nothing more than update().
        const QPixmap chevron = ThemeAssets::symbolPixmap(QStringLiteral("chevron.right"), width(),
                                                          withOpacity(m_theme.tokens().muted, 0.8), devicePixelRatioF());
        painter.drawPixmap(QRectF(rect()), chevron, QRectF(chevron.rect()));
    }

private:
    ThemeController& m_theme;
};

// The mark is one element for assistive technologies: an image with the mark's label and no
// reachable children.
class FlowMarkAccessible final : public QAccessibleWidget {
public:
    explicit FlowMarkAccessible(QWidget* mark) : QAccessibleWidget(mark, QAccessible::Graphic) {}
    // Reporting no children keeps the chips and chevrons out of the accessible tree. child() and
    // indexOfChild() have to agree with this count.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
};

// Qt offers each object to the installed factories, and a null answer passes it on. The match is
// on the class name with its namespace, so renaming or moving the mark means changing this string
// too, or it falls back to the ordinary widget interface.
QAccessibleInterface* flowMarkAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("kavro::HomeOnboardingFlowMark") && object && object->isWidgetType())
        return new FlowMarkAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

// Ids count from 0 in table order, so a step has the same ids in every theme and scheme. The
// folder's first row becomes white at 0.17 in dark and 0.26 in light.
QList<GlassLightBlob> HomeFlowGlassChip::glassBlobs(HomeOnboardingFlowStep step, const ThemeTokens& theme,
                                                    ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    QList<GlassLightBlob> blobs;
    int id = 0;
    for (const FlowBlobRow& row : flowBlobRows(step))
        blobs.append({id++, withOpacity(flowTintColor(row.tint, theme), dark ? row.dark : row.light), row.widthScale,
                      row.heightScale, row.rotation, row.offsetXScale, row.offsetYScale, row.blur});
    return blobs;
}

HomeFlowGlassChip::HomeFlowGlassChip(ThemeController& theme, double size, HomeOnboardingFlowStep step, Content content,
                                     QWidget* parent)
    : QWidget(parent), m_theme(theme), m_size(size), m_step(step), m_content(std::move(content))
{
    // The widget is larger than the chip by shadowRoom on each side, so the blurred shadow has
    // space to fade before the widget's edge.
    const int side = int(std::ceil(size)) + 2 * shadowRoom;
    setFixedSize(side, side);
    // Clicks fall through to whatever lies behind the chip.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_theme, &ThemeController::tokensChanged, this, [this] {
        // Dropping the image is enough, as the next paint bakes a new one. The shadow is kept,
        // since it depends on the scheme and ratio and has its own test.
        m_baked = QImage();
        update();
    });
}

QRectF HomeFlowGlassChip::chipRect() const
{
    return QRectF(shadowRoom, shadowRoom, m_size, m_size);
}

void HomeFlowGlassChip::paintEvent(QPaintEvent*)
{
    // The chip only changes with the theme, so it is painted once into an image and blitted: the
    // clipped glass fill cost about a millisecond a paint, and the indexing overlay's progress
    // repaints whatever lies under it.
    const qreal ratio = devicePixelRatioF();
    // Besides a theme change, this catches a move to a screen with another pixel ratio and a
    // change of size. A side of 100 at a ratio of 1.5 expects 150 pixels.
    if (m_baked.isNull() || m_baked.devicePixelRatio() != ratio || m_baked.size() != (QSizeF(size()) * ratio).toSize()) {
        m_baked = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that paintChip() can draw in logical units at any
        // ratio.
        m_baked.setDevicePixelRatio(ratio);
        m_baked.fill(Qt::transparent);
        QPainter bake(&m_baked);
        paintChip(bake);
    }
    QPainter painter(this);
    drawImageUnscaled(painter, QPointF(0, 0), m_baked);
}

// Paints from the bottom up: shadow, glass, blobs, content, rim. The middle three are clipped to
// the rounded shape; the shadow must spread past it and the rim is drawn after the clip is lifted.
void HomeFlowGlassChip::paintChip(QPainter& painter)
{
    const ThemeTokens& theme = m_theme.tokens();
    const ColorScheme scheme = m_theme.colorScheme();
    const QRectF chip = chipRect();
    const double r = cornerRadius();
    QPainterPath shape;
    shape.addRoundedRect(chip, r, r);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    // Shadow under everything: black, radius 8, three points down; blurred once per scheme.
    if (m_shadow.isNull() || m_shadowScheme != scheme || m_shadow.devicePixelRatio() != devicePixelRatioF()) {
        const qreal ratio = devicePixelRatioF();
        m_shadow = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_shadow.fill(Qt::transparent);
        {
            QPainter p(&m_shadow);
            p.setRenderHint(QPainter::Antialiasing);
            // This image has no pixel ratio yet, so the painter is scaled by hand to accept the
            // same logical shape.
            p.scale(ratio, ratio);
            p.fillPath(shape.translated(0, 3), withOpacity(Qt::black, shadowOpacity(scheme)));
        }
        // The blur works on raw pixels, so its value grows with the ratio: 4 at a ratio of 1, 8 at
        // 2. The inner scope has already closed the painter, and the ratio is set only afterwards.
        blurImage(m_shadow, 8.0 / 2 * ratio);
        m_shadow.setDevicePixelRatio(ratio);
        m_shadowScheme = scheme;
    }
    painter.drawImage(QPointF(0, 0), m_shadow);

    painter.save();
    painter.setClipPath(shape);
    painter.fillPath(shape, withOpacity(ThemeStyles::tint(Material::UltraThin, theme, scheme), materialOpacity(scheme)));
    // The list is built afresh; the cache keeps the image while size and colours stay.
    painter.drawImage(chip.topLeft(),
                      m_blobs.image(glassBlobs(m_step, theme, scheme), chip.size().toSize(), devicePixelRatioF()));
    if (m_content)
        m_content(painter, chip, theme, scheme);
    // Ends the clip and undoes any painter state the content callback left behind, so the rim
    // starts from known settings.
    painter.restore();

    // A stroke is centred on its path, so moving the path in by half of 0.75 puts the outer edge
    // on the chip's edge. The radius shrinks by the same amount to keep the corners concentric.
    const double inset = 0.75 / 2;
    painter.setPen(QPen(QBrush(KavroGlassChromePalette::glassStroke(theme, scheme)), 0.75));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(chip.adjusted(inset, inset, -inset, -inset), r - inset, r - inset);
}

HomeOnboardingFlowMark::HomeOnboardingFlowMark(ThemeController& theme, double chipSize, double stepSpacing,
                                               QWidget* parent)
    : QWidget(parent)
{
    // Before the name is set: setting it builds the accessible interface, which the factory shapes.
    static const bool installed = [] {
        // Run by a static initialiser, so the factory is registered once however many marks are
        // created.
        QAccessible::installFactory(flowMarkAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(QStringLiteral("Folder, then library grid, then Kavro"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The chips' shadow room is part of the gap: what shows between neighbours is stepSpacing.
    const int gap = int(std::lround(std::max(0.0, stepSpacing - HomeFlowGlassChip::shadowRoom)));
    auto chip = [&](HomeOnboardingFlowStep step, HomeFlowGlassChip::Content content) {
        auto* widget = new HomeFlowGlassChip(theme, chipSize, step, std::move(content), this);
        m_chips.append(widget);
        row->addWidget(widget, 0, Qt::AlignVCenter);
    };
    // The row's own spacing is 0, so these two equal gaps are the only spacing added around a
    // chevron.
    auto chevron = [&] {
        row->addSpacing(gap);
        row->addWidget(new FlowChevron(theme, this), 0, Qt::AlignVCenter);
        row->addSpacing(gap);
    };
    // The order of these calls is the order on screen and has to match the accessible name set
    // above.
    chip(HomeOnboardingFlowStep::folder, flowSymbol(QStringLiteral("folder.fill"), 0.38));
    chevron();
    chip(HomeOnboardingFlowStep::grid, flowSymbol(QStringLiteral("square.grid.3x3"), 0.36));
    chevron();
    chip(HomeOnboardingFlowStep::kavro, [](QPainter& painter, const QRectF& chip, const ThemeTokens& theme,
                                           ColorScheme scheme) {
        // Runs inside the chip's clip and is baked with the glass, so the logo is not drawn again
        // on ordinary repaints.
        KavroHeroLogo::paint(painter, chip, 0.62, false, theme, scheme);
    });
}

} // namespace kavro
