#include "KavroApp/Chrome/OverlayScrollbarStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QStyleFactory>

#include <algorithm>

#include <QAbstractItemView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSlider>
#include <QStyleOption>

#include "KavroTheme/ThemeAssets.h"

namespace kavro {

namespace {

constexpr char kTrackTableMark[] = "kavroTrackTableChrome";
constexpr char kShownBarsMark[] = "kavroScrollBarsShown";
constexpr double kToolTipRadius = 5;

bool isTrackTableName(const QString& name)
{
    return name == QLatin1String("KavroTrackTableHorizontalScrollView")
        || name == QLatin1String("KavroTrackTableVerticalScrollView")
        || name == QLatin1String("KavroTrackTableScrollView");
}

// A scroll area's bars sit in a container widget inside it.
const QAbstractScrollArea* enclosingScrollArea(const QWidget* widget)
{
    for (int depth = 0; widget && depth < 3; ++depth, widget = widget->parentWidget())
        if (const auto* area = qobject_cast<const QAbstractScrollArea*>(widget))
            return area;
    return nullptr;
}

} // namespace

OverlayScrollbarStyle::OverlayScrollbarStyle(const QString& baseStyleKey) : QProxyStyle(baseStyleKey) {}

void OverlayScrollbarStyle::install()
{
    if (qobject_cast<OverlayScrollbarStyle*>(QApplication::style()))
        return;
    // By name: the application deletes its old style when it takes the new one.
    QApplication::setStyle(new OverlayScrollbarStyle(QApplication::style()->name()));
}

void OverlayScrollbarStyle::markTrackTable(QAbstractScrollArea& scrollArea)
{
    scrollArea.setProperty(kTrackTableMark, true);
}

bool OverlayScrollbarStyle::isTrackTableScrollView(const QAbstractScrollArea& scrollArea)
{
    return scrollArea.property(kTrackTableMark).isValid() || isTrackTableName(scrollArea.objectName());
}

void OverlayScrollbarStyle::keepBarsShown(QAbstractScrollArea& scrollArea)
{
    scrollArea.setProperty(kShownBarsMark, true);
}

bool OverlayScrollbarStyle::overlaysScrollBar(const QWidget* widget)
{
    const QAbstractScrollArea* area = enclosingScrollArea(widget);
    return !(area && (isTrackTableScrollView(*area) || area->property(kShownBarsMark).toBool()));
}

void OverlayScrollbarStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    // The fade that ends a transient bar hides its widget, and the bar's holder sizes itself to
    // what it holds: with the bar hidden it shrank to no height, so the bar came back invisible
    // (and out of reach of the accessibility tree) until the next resize. Kept, the holder keeps
    // its place and the bar shows again where it was.
    if (auto* bar = qobject_cast<QScrollBar*>(widget); bar && !bar->sizePolicy().retainSizeWhenHidden()) {
        const bool own = bar->testAttribute(Qt::WA_WState_OwnSizePolicy);
        QSizePolicy policy = bar->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        bar->setSizePolicy(policy);
        bar->setAttribute(Qt::WA_WState_OwnSizePolicy, own); // the bar still turns its policy with its orientation
    }
}

int OverlayScrollbarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                     QStyleHintReturn* returnData) const
{
    if (hint == SH_ScrollBar_Transient)
        return overlaysScrollBar(widget) ? 1 : 0;
    // Dialog buttons carry their words only: the stock style's icons on OK and Cancel are not ours.
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
        return 0;
    // The base style prints disabled text twice, a light copy under it, which on a dark menu reads
    // stronger than the enabled items: disabled text is only muted.
    if (hint == SH_EtchDisabledText)
        return 0;
    // Alt pressed and let go alone puts the keys on the menu bar, as on every desktop here.
    if (hint == SH_MenuBar_AltKeyNavigation)
        return 1;
    // The tooltip's window takes the card's rounded outline, so no square corner shows past it.
    if (hint == SH_ToolTip_Mask) {
        if (auto* mask = qstyleoption_cast<QStyleHintReturnMask*>(returnData); mask && option) {
            QPainterPath path;
            path.addRoundedRect(QRectF(option->rect), kToolTipRadius, kToolTipRadius);
            mask->region = QRegion(path.toFillPolygon().toPolygon());
            return 1;
        }
    }
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int OverlayScrollbarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // A transient bar overlaps the content by its whole extent: the viewport keeps the full width.
    if (metric == PM_ScrollView_ScrollBarOverlap)
        return overlaysScrollBar(widget) ? QProxyStyle::pixelMetric(PM_ScrollBarExtent, option, widget) : 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// The theme's look for the controls the stock style would draw: colours from the palette the widget
// is given (the theme's roles), so a dark window gets dark controls and a page's own palette reaches them.
namespace {
namespace ThemedControlPainting {

// The colour `amount` of the way from `from` to `to`.
QColor mixed(const QColor& from, const QColor& to, double amount)
{
    const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

namespace {

// An outline this far from the background to the ink reads as a control's edge (3:1 and more in
// both schemes); a track's line is fainter, a button's edge fainter still.
constexpr double kIndicatorEdge = 0.55;
constexpr double kTrackLine = 0.45;
constexpr double kButtonEdge = 0.3;
// Disabled controls are drawn this opaque, so they read as unavailable beside live ones.
constexpr double kDisabledOpacity = 0.4;

struct Ink {
    QColor ink;        // text and marks
    QColor behind;     // what the control sits on
    QColor field;      // the inside of a box or field
    QColor accent;
    bool enabled = true;
    bool hovered = false;
};

Ink inkOf(const QStyleOption& option, const QWidget* widget, QPalette::ColorRole inkRole)
{
    const QPalette& palette = option.palette;
    Ink made;
    const bool inView = qobject_cast<const QAbstractItemView*>(widget) != nullptr;
    made.ink = palette.color(QPalette::Active, inView ? QPalette::Text : inkRole);
    made.behind = palette.color(QPalette::Active, inView ? QPalette::Base : QPalette::Window);
    made.field = palette.color(QPalette::Active, QPalette::Base);
    made.accent = palette.color(QPalette::Active, QPalette::Link);
    made.enabled = option.state & QStyle::State_Enabled;
    made.hovered = made.enabled && (option.state & QStyle::State_MouseOver);
    return made;
}

QRectF centredSquare(const QRect& rect)
{
    const double side = std::min(rect.width(), rect.height());
    return QRectF(rect.center().x() + 0.5 - side / 2, rect.center().y() + 0.5 - side / 2, side, side).adjusted(0.5, 0.5, -0.5, -0.5);
}

void drawButtonPanel(const QStyleOption& option, QPainter& painter)
{
    const QPalette& palette = option.palette;
    const QColor ink = palette.color(QPalette::Active, QPalette::ButtonText);
    const QColor behind = palette.color(QPalette::Active, QPalette::Window);
    const bool enabled = option.state & QStyle::State_Enabled;
    QColor fill = palette.color(QPalette::Active, (option.state & QStyle::State_On) ? QPalette::Highlight : QPalette::Button);
    if (enabled && (option.state & QStyle::State_Sunken))
        fill = mixed(fill, ink, 0.14);
    else if (enabled && (option.state & QStyle::State_MouseOver))
        fill = mixed(fill, ink, 0.07);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!enabled)
        painter.setOpacity(kDisabledOpacity);
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(mixed(behind, ink, kButtonEdge), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 6, 6);
    if (enabled && (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange)) {
        painter.setPen(QPen(palette.color(QPalette::Active, QPalette::Link), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 5, 5);
    }
    painter.restore();
}

void drawLineEditFrame(const QStyleOption& option, QPainter& painter)
{
    const QPalette& palette = option.palette;
    const QColor ink = palette.color(QPalette::Active, QPalette::Text);
    const QColor behind = palette.color(QPalette::Active, QPalette::Window);
    const bool focused = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_Enabled);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!(option.state & QStyle::State_Enabled))
        painter.setOpacity(kDisabledOpacity);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(focused ? QPen(palette.color(QPalette::Active, QPalette::Link), 1.5) : QPen(mixed(behind, ink, kButtonEdge), 1));
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    painter.restore();
}

void drawIndicator(const QStyleOption& option, QPainter& painter, const QWidget* widget, bool round)
{
    const Ink ink = inkOf(option, widget, QPalette::WindowText);
    const bool on = option.state & QStyle::State_On;
    const bool partial = option.state & QStyle::State_NoChange;
    const QRectF box = centredSquare(option.rect);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!ink.enabled)
        painter.setOpacity(kDisabledOpacity);
    if (on || partial) {
        painter.setPen(QPen(ink.accent, 1));
        painter.setBrush(ink.accent);
    } else {
        painter.setPen(QPen(mixed(ink.behind, ink.ink, ink.hovered ? 0.75 : kIndicatorEdge), 1));
        painter.setBrush(ink.field);
    }
    const double side = box.width();
    if (round)
        painter.drawEllipse(box);
    else
        painter.drawRoundedRect(box, side * 0.25, side * 0.25);
    const QPointF at = box.topLeft();
    const auto point = [&](double x, double y) { return at + QPointF(x * side, y * side); };
    if (round && on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(Qt::white));
        painter.drawEllipse(box.center(), side * 0.2, side * 0.2);
    } else if (!round && (on || partial)) {
        painter.setPen(QPen(QColor(Qt::white), std::max(1.5, side * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        if (partial) {
            painter.drawLine(point(0.28, 0.5), point(0.72, 0.5));
        } else {
            QPainterPath mark(point(0.26, 0.52));
            mark.lineTo(point(0.43, 0.69));
            mark.lineTo(point(0.75, 0.33));
            painter.drawPath(mark);
        }
    }
    painter.restore();
}

bool drawSlider(const QStyleOptionSlider& slider, QPainter& painter, const QWidget* widget, const QStyle& style)
{
    const Ink ink = inkOf(slider, widget, QPalette::WindowText);
    const QRect groove = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove, widget);
    const QRect handle = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle, widget);
    const bool horizontal = slider.orientation == Qt::Horizontal;
    if ((slider.subControls & QStyle::SC_SliderTickmarks) && slider.tickPosition != QSlider::NoTicks) {
        QStyleOptionSlider ticks(slider);
        ticks.subControls = QStyle::SC_SliderTickmarks;
        style.drawComplexControl(QStyle::CC_Slider, &ticks, &painter, widget);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!ink.enabled)
        painter.setOpacity(kDisabledOpacity);
    const double thickness = 4;
    const QPointF centre = QRectF(handle).center();
    QRectF track = horizontal ? QRectF(groove.left() + 2, centre.y() - thickness / 2, groove.width() - 4, thickness)
                              : QRectF(centre.x() - thickness / 2, groove.top() + 2, thickness, groove.height() - 4);
    if (slider.subControls & QStyle::SC_SliderGroove) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(mixed(ink.behind, ink.ink, kTrackLine));
        painter.drawRoundedRect(track, thickness / 2, thickness / 2);
        // The part from the minimum to the handle; a disabled one keeps no accent.
        QRectF filled = track;
        if (horizontal && !slider.upsideDown)
            filled.setRight(centre.x());
        else if (horizontal)
            filled.setLeft(centre.x());
        else if (slider.upsideDown)
            filled.setTop(centre.y());
        else
            filled.setBottom(centre.y());
        painter.setBrush(ink.enabled ? ink.accent : mixed(ink.behind, ink.ink, 0.5));
        painter.drawRoundedRect(filled, thickness / 2, thickness / 2);
    }
    if (slider.subControls & QStyle::SC_SliderHandle) {
        const double diameter = std::min({double(handle.width()), double(handle.height()), 20.0}) - 1;
        const bool dark = ink.behind.lightnessF() < 0.5;
        QColor knob = dark ? mixed(ink.ink, ink.behind, 0.08) : QColor(Qt::white);
        if (ink.enabled && (slider.state & QStyle::State_Sunken) && (slider.activeSubControls & QStyle::SC_SliderHandle))
            knob = mixed(knob, ink.behind, 0.15);
        painter.setPen(QPen(ink.hovered && (slider.activeSubControls & QStyle::SC_SliderHandle) ? ink.accent
                                                                                                : mixed(ink.behind, ink.ink, kButtonEdge), 1));
        painter.setBrush(knob);
        painter.drawEllipse(centre, diameter / 2, diameter / 2);
    }
    painter.restore();
    return true;
}

// A label drawn disabled in a palette that gives it its enabled colour (a page that set one colour for
// every group): the colour is taken most of the way to the background instead, so it reads as off.
bool drawDimmedLabel(QStyle::ControlElement element, const QStyleOption& option, QPainter& painter, const QWidget* widget,
                     const QStyle& base)
{
    if (option.state & QStyle::State_Enabled || (widget && !widget->styleSheet().isEmpty()))
        return false;
    const QPalette::ColorRole role = element == QStyle::CE_PushButtonLabel ? QPalette::ButtonText : QPalette::WindowText;
    const QColor ink = option.palette.color(QPalette::Active, role);
    if (option.palette.color(QPalette::Disabled, role) != ink)
        return false;
    const QColor dimmed = mixed(option.palette.color(QPalette::Active, QPalette::Window), ink, 0.45);
    const auto draw = [&](auto copy) {
        copy.palette.setColor(QPalette::Disabled, role, dimmed);
        base.drawControl(element, &copy, &painter, widget);
    };
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(&option))
        draw(*button);
    else
        return false;
    return true;
}

// Menus keep their own check marks: a box there would read as a control inside the item.
bool inMenu(const QWidget* widget) { return qobject_cast<const QMenu*>(widget) != nullptr; }

// A tooltip is a small card of the theme: its surface, a hairline of the border's weight, rounded
// as the other panels are (the stock one is a square box outlined in the text colour).
void drawToolTipPanel(const QStyleOption& option, QPainter& painter)
{
    const QPalette& palette = option.palette;
    const QColor fill = palette.color(QPalette::Active, QPalette::ToolTipBase);
    const QColor ink = palette.color(QPalette::Active, QPalette::ToolTipText);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(option.rect, fill);
    painter.setPen(QPen(mixed(fill, ink, kButtonEdge), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), kToolTipRadius, kToolTipRadius);
    painter.restore();
}

} // namespace

bool drawPrimitive(QStyle::PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget)
{
    if (!option || !painter)
        return false;
    switch (element) {
    case QStyle::PE_PanelButtonCommand:
        drawButtonPanel(*option, *painter);
        return true;
    case QStyle::PE_FrameLineEdit:
        drawLineEditFrame(*option, *painter);
        return true;
    case QStyle::PE_PanelTipLabel:
        drawToolTipPanel(*option, *painter);
        return true;
    case QStyle::PE_IndicatorCheckBox:
        if (inMenu(widget))
            return false;
        drawIndicator(*option, *painter, widget, false);
        return true;
    case QStyle::PE_IndicatorRadioButton:
        if (inMenu(widget))
            return false;
        drawIndicator(*option, *painter, widget, true);
        return true;
    default:
        return false;
    }
}

bool drawComplexControl(QStyle::ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                        const QWidget* widget, const QStyle& style)
{
    if (control != QStyle::CC_Slider || !painter)
        return false;
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Tick marks alone are the stock style's (drawSlider hands them back).
    if (!slider || !(slider->subControls & (QStyle::SC_SliderGroove | QStyle::SC_SliderHandle)))
        return false;
    return drawSlider(*slider, *painter, widget, style);
}

QIcon standardIcon(QStyle::StandardPixmap pixmap, const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QApplication::palette();
    const QColor ink = palette.color(QPalette::Active, QPalette::WindowText);
    const QColor accent = palette.color(QPalette::Active, QPalette::Link);
    const auto symbol = [](const char* name, const QColor& color) { return ThemeAssets::symbolIcon(QString::fromLatin1(name), color); };
    switch (pixmap) {
    case QStyle::SP_ArrowBack:
    case QStyle::SP_FileDialogBack:
        return symbol("chevron.left", ink);
    case QStyle::SP_ArrowForward:
        return symbol("chevron.right", ink);
    case QStyle::SP_ArrowUp:
    case QStyle::SP_FileDialogToParent:
        return symbol("arrow.up", ink);
    case QStyle::SP_FileDialogNewFolder:
        return symbol("folder.badge.plus", ink);
    case QStyle::SP_FileDialogListView:
        return symbol("list.bullet", ink);
    case QStyle::SP_FileDialogDetailedView:
        return symbol("list.bullet.rectangle", ink);
    case QStyle::SP_DirIcon:
    case QStyle::SP_DirClosedIcon:
    case QStyle::SP_DirOpenIcon:
    case QStyle::SP_DirLinkIcon:
        return symbol("folder.fill", accent);
    case QStyle::SP_DirHomeIcon:
        return symbol("house", accent);
    case QStyle::SP_DriveHDIcon:
        return symbol("internaldrive", accent);
    case QStyle::SP_ComputerIcon:
        return symbol("laptopcomputer", accent);
    case QStyle::SP_DesktopIcon:
        return symbol("display", accent);
    case QStyle::SP_MessageBoxWarning:
        return symbol("exclamationmark.triangle.fill", accent);
    case QStyle::SP_MessageBoxCritical:
        return symbol("xmark.octagon.fill", accent);
    case QStyle::SP_MessageBoxInformation:
    case QStyle::SP_MessageBoxQuestion:
        return symbol("info.circle.fill", accent);
    default:
        return {};
    }
}

} // namespace ThemedControlPainting
} // namespace

void OverlayScrollbarStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                        const QWidget* widget) const
{
    // A disabled tool button whose sheet gives its label one colour for every state is faded as
    // the other disabled controls are.
    if (element == CE_ToolButtonLabel && option && painter && !(option->state & State_Enabled)
        && option->palette.color(QPalette::Disabled, QPalette::ButtonText) == option->palette.color(QPalette::Active, QPalette::ButtonText)) {
        painter->save();
        painter->setOpacity(painter->opacity() * ThemedControlPainting::kDisabledOpacity);
        QProxyStyle::drawControl(element, option, painter, widget);
        painter->restore();
        return;
    }
    const bool label = element == CE_PushButtonLabel || element == CE_CheckBoxLabel || element == CE_RadioButtonLabel;
    if (!(label && option && painter && ThemedControlPainting::drawDimmedLabel(element, *option, *painter, widget, *baseStyle())))
        QProxyStyle::drawControl(element, option, painter, widget);
}

void OverlayScrollbarStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                          const QWidget* widget) const
{
    if (!ThemedControlPainting::drawPrimitive(element, option, painter, widget))
        QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void OverlayScrollbarStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                               const QWidget* widget) const
{
    if (!ThemedControlPainting::drawComplexControl(control, option, painter, widget, *this))
        QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QSize OverlayScrollbarStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                                              const QWidget* widget) const
{
    QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
    // The plain button's label keeps clear of its rounded edge.
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        type == CT_PushButton && button && !(button->features & QStyleOptionButton::Flat))
        size.rwidth() += 10;
    return size;
}

QIcon OverlayScrollbarStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    const QIcon themed = ThemedControlPainting::standardIcon(standardIcon, widget);
    return themed.isNull() ? QProxyStyle::standardIcon(standardIcon, option, widget) : themed;
}

} // namespace kavro
