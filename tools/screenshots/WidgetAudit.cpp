#include "WidgetAudit.h"

#include <QAbstractButton>
#include <QMenu>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include "KavroApp/Songs/TrackTableAlwaysVisibleScrollbar.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace kavro::WidgetAudit {

namespace {

struct State {
    QString shot;
    QString state;
    QStringList faults;
    QSet<QString> filed;
    // Controls whose enabled and disabled looks were already compared, per scheme: the sidebar's
    // buttons are in nearly every shot and their look does not change with it.
    QSet<QString> looksCompared;
};

State& state()
{
    static State s;
    return s;
}

bool walkingOn = true;

QString objectPath(const QWidget* widget)
{
    QStringList parts;
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        QString part = QString::fromLatin1(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            part += u'#' + w->objectName();
        parts.prepend(part);
    }
    return parts.join(u'/');
}

QString shownText(const QWidget* widget)
{
    QString text;
    if (auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    else if (auto* combo = qobject_cast<const QComboBox*>(widget))
        text = combo->currentText();
    if (text.isEmpty())
        text = widget->accessibleName();
    text.replace(u'\n', u' ');
    return text.size() > 60 ? text.left(59) + u'…' : text;
}

void file(const QWidget* widget, const QString& fault)
{
    State& s = state();
    const QString line = QStringLiteral("FAULT %1 (%2): %3: %4 \"%5\"")
                             .arg(s.shot, s.state, fault, objectPath(widget), shownText(widget));
    if (s.filed.contains(line))
        return;
    s.filed.insert(line);
    s.faults.append(line);
    std::fprintf(stdout, "%s\n", qPrintable(line));
    std::fflush(stdout);
}

bool isQtInternal(const QWidget* widget) { return widget->objectName().startsWith(u"qt_"); }

// A control the user clicks, drags or types into.
bool isControl(const QWidget* widget)
{
    if (qobject_cast<const QScrollBar*>(widget) || isQtInternal(widget))
        return false;
    if (auto* edit = qobject_cast<const QLineEdit*>(widget))
        return !qobject_cast<const QComboBox*>(edit->parentWidget()) && !qobject_cast<const QAbstractSpinBox*>(edit->parentWidget());
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QAbstractSlider*>(widget)
        || qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QTabBar*>(widget);
}

QAbstractScrollArea* scrollAreaOfViewport(const QWidget* widget)
{
    auto* area = widget ? qobject_cast<QAbstractScrollArea*>(widget->parentWidget()) : nullptr;
    return area && area->viewport() == widget ? area : nullptr;
}

// The part of the widget its ancestors let show, in its window's coordinates.
QRect shownRect(const QWidget* widget)
{
    const QWidget* window = widget->window();
    QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* p = widget->parentWidget(); p && p != window; p = p->parentWidget())
        shown &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return shown & window->rect();
}

// Qt's own look for the roles the theme sets: a widget still holding one was never given the theme.
const QPalette& platformPalette()
{
    static const QPalette palette = [] {
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        return fusion ? fusion->standardPalette() : QPalette();
    }();
    return palette;
}

void checkThemed(const QWidget* widget)
{
    if (widget->testAttribute(Qt::WA_SetStyle) && widget->style() != QApplication::style()
        && qstrcmp(widget->style()->metaObject()->className(), "QStyleSheetStyle") != 0) {
        file(widget, QStringLiteral("drawn by a style of its own (%1), not the theme's")
                         .arg(QString::fromLatin1(widget->style()->metaObject()->className())));
        return;
    }
    const QPalette& platform = platformPalette();
    const QPalette& theme = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Button, QPalette::Highlight, QPalette::Base}) {
        const QColor own = widget->palette().color(QPalette::Active, role);
        if (own == platform.color(QPalette::Active, role) && own != theme.color(QPalette::Active, role)) {
            file(widget, QStringLiteral("palette role %1 is Qt's stock %2, not the theme's").arg(int(role)).arg(own.name()));
            return;
        }
    }
}

QString withoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    return text;
}

void checkTextFits(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty() || label->pixmap().isNull() == false || label->width() <= 0)
            return;
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height() + 2)
                file(widget, QStringLiteral("wrapped text needs %1 px of height, has %2")
                                 .arg(label->heightForWidth(label->width()))
                                 .arg(label->height()));
            return;
        }
        const QSize needed = label->minimumSizeHint();
        if (needed.width() > label->width() + 2 && !label->text().contains(u'…'))
            file(widget, QStringLiteral("text needs %1 px, has %2, and is cut without \"…\"").arg(needed.width()).arg(label->width()));
        else if (needed.height() > label->height() + 2 && label->text().count(u'\n') == 0)
            file(widget, QStringLiteral("text needs %1 px of height, has %2").arg(needed.height()).arg(label->height()));
        return;
    }
    auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || button->text().isEmpty())
        return;
    // A button that is none of Qt's draws its text itself, in a font and box of its own (a grid
    // cell elides its caption to the cell): its text() is what it stands for, not what it shows.
    if (!qobject_cast<const QPushButton*>(button) && !qobject_cast<const QToolButton*>(button)
        && !qobject_cast<const QCheckBox*>(button) && !qobject_cast<const QRadioButton*>(button))
        return;
    const QString text = withoutMnemonics(button->text());
    const QFontMetrics metrics(button->font());
    const int textWidth = metrics.horizontalAdvance(text);
    const bool hasIcon = !button->icon().isNull() && button->iconSize().width() > 0;
    int available = button->width();
    if (auto* push = qobject_cast<const QPushButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(push);
        option.text = push->text();
        option.icon = push->icon();
        option.iconSize = push->iconSize();
        available = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push).width();
        if (hasIcon)
            available -= push->iconSize().width() + 4;
    } else if (auto* tool = qobject_cast<const QToolButton*>(button)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && hasIcon)
            return;
        available -= 6;
        if (tool->toolButtonStyle() == Qt::ToolButtonTextBesideIcon && hasIcon)
            available -= tool->iconSize().width() + 4;
    } else if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
        available = button->width() - (button->sizeHint().width() - textWidth);
    }
    if (textWidth > available + 1 && !text.contains(u'…'))
        file(widget, QStringLiteral("label needs %1 px, has %2, and is cut without \"…\"").arg(textWidth).arg(available));
    else if (metrics.height() > button->height() + 1)
        file(widget, QStringLiteral("label needs %1 px of height, has %2").arg(metrics.height()).arg(button->height()));
}

void checkInsideParent(const QWidget* widget)
{
    const QWidget* parent = widget->parentWidget();
    if (!parent || widget->isWindow() || isQtInternal(widget) || isQtInternal(parent))
        return;
    if (qobject_cast<const QAbstractScrollArea*>(parent))
        return; // its viewport, scroll bars and corner, placed by the area
    if (QAbstractScrollArea* area = scrollAreaOfViewport(parent)) {
        // Scrolled content may run past its viewport: it is a fault only where no scroll bar reaches it.
        auto* scroll = qobject_cast<QScrollArea*>(area);
        if (scroll && scroll->widget() == widget && area->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff
            && widget->width() > parent->width() + 1)
            file(widget, QStringLiteral("page is %1 px wide in a %2-px view that cannot scroll sideways")
                             .arg(widget->width())
                             .arg(parent->width()));
        return;
    }
    if (parent->rect().adjusted(-1, -1, 1, 1).contains(widget->geometry()))
        return;
    const QRect g = widget->geometry();
    file(widget, QStringLiteral("%1,%2 %3x%4 runs past its %5 (%6x%7)")
                     .arg(g.x())
                     .arg(g.y())
                     .arg(g.width())
                     .arg(g.height())
                     .arg(parent->isWindow() ? QStringLiteral("window") : QStringLiteral("parent"))
                     .arg(parent->width())
                     .arg(parent->height()));
}

double luminance(QRgb rgb)
{
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

// The strongest contrast any pixel reaches against the picture's most common colour (its ground).
// Given `other` (the same place drawn another way), only the pixels that differ from it count: what
// the control draws itself, not a textured page behind it (an album's wash) that reads either way.
// Given `only`, the pixels outside it are not counted.
double inkContrast(const QImage& image, const QImage* other = nullptr, const QRegion& only = {})
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (only.isEmpty() || only.contains(QPoint(x, y)))
                ++counts[image.pixel(x, y) | 0xff000000u];
    if (counts.isEmpty())
        return 21;
    const QRgb ground = std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                                         [](auto a, auto b) { return a.second < b.second; })->first;
    const double groundL = luminance(ground);
    const auto contrast = [groundL](QRgb rgb) {
        const double l = luminance(rgb);
        return (std::max(l, groundL) + 0.05) / (std::min(l, groundL) + 0.05);
    };
    double best = 1;
    if (other && other->size() == image.size()) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != other->pixel(x, y))
                    best = std::max(best, contrast(image.pixel(x, y) | 0xff000000u));
        return best;
    }
    for (auto it = counts.constKeyValueBegin(); it != counts.constKeyValueEnd(); ++it)
        best = std::max(best, contrast(it->first));
    return best;
}

// Draws the control as its window shows it, enabled and disabled: the two must differ, and the
// enabled label must read.
void checkEnabledLook(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    if (!parent || !parent->isEnabled() || widget->hasFocus() || widget->isAncestorOf(QApplication::focusWidget()))
        return;
    const QString key = objectPath(widget) + u'\x1f' + shownText(widget) + u'\x1f'
        + QApplication::palette().color(QPalette::Window).name() + u'\x1f' + (widget->isEnabled() ? u'1' : u'0');
    if (state().looksCompared.contains(key))
        return;
    state().looksCompared.insert(key);
    QWidget* window = widget->window();
    const QRect area = shownRect(widget);
    if (area.width() < 4 || area.height() < 4)
        return;
    // Under another widget (a sheet over the page): what shows there is not its look.
    QWidget* atCentre = window->childAt(area.center());
    if (atCentre && atCentre != widget && !widget->isAncestorOf(atCentre))
        return;
    // A control drawn alone in one flat colour paints nothing itself: a hit area over text its
    // parent draws, or one that shows only while hovered. It has no look to compare.
    const auto flat = [](const QImage& image) {
        const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x)
                if (rgb.pixel(x, y) != rgb.pixel(0, 0))
                    return false;
        return true;
    };
    if (flat(widget->grab().toImage()))
        return;
    const bool enabled = widget->isEnabled();
    const QImage asIs = window->grab(area).toImage();
    widget->setEnabled(!enabled);
    const QImage toggled = window->grab(area).toImage();
    widget->setEnabled(enabled);
    // Pixels that merely differ are not enough: a style that etches disabled text (a light copy 1 px
    // off) changes them while the ink stays as strong. Disabled, its strongest ink must fade (below
    // 70 % of its enabled contrast, counted above 1:1).
    const QImage& enabledLook = enabled ? asIs : toggled;
    const QImage& disabledLook = enabled ? toggled : asIs;
    const double enabledInk = inkContrast(enabledLook, &disabledLook);
    const double disabledInk = inkContrast(disabledLook, &enabledLook);
    if (asIs == toggled || disabledInk - 1 >= 0.7 * (enabledInk - 1)) {
        file(widget, enabled ? QStringLiteral("reads %1:1 enabled and %2:1 disabled: a disabled one would read as enabled")
                                   .arg(enabledInk, 0, 'f', 2)
                                   .arg(disabledInk, 0, 'f', 2)
                             : QStringLiteral("disabled but drawn as an enabled one (%1:1, enabled %2:1)")
                                   .arg(disabledInk, 0, 'f', 2)
                                   .arg(enabledInk, 0, 'f', 2));
        return;
    }
    // Partly scrolled or clipped away, a button that draws its own label may show none of it (a grid
    // cell cut off under its avatar): only a whole one's ink is its label's.
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button && !button->text().isEmpty() && area.size() == widget->size()) {
        // A picture child (an artist's avatar) is not the label's ground: only the rest is read, text children kept.
        QRegion own(widget->rect());
        for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* text = qobject_cast<QLabel*>(child);
            if (child->isVisible() && !(text && !text->text().isEmpty()))
                own -= child->geometry();
        }
        double label = own.isEmpty() ? 1 : inkContrast(enabledLook, nullptr, own);
        if (label <= 1) // nothing painted beside its children: they hold the label
            label = inkContrast(enabledLook);
        if (label < 4.5)
            file(widget, QStringLiteral("enabled label reads %1:1 (needs 4.5)").arg(label, 0, 'f', 2));
    }
}

void checkOverlaps(const QList<QWidget*>& controls)
{
    struct Placed {
        QWidget* widget;
        QRect shown;
    };
    QList<Placed> placed;
    for (QWidget* control : controls) {
        // Content of an item view's viewport (index widgets, editors) is the view's business.
        bool inItemView = false;
        for (const QWidget* p = control->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
            if (scrollAreaOfViewport(p) && !qobject_cast<QScrollArea*>(scrollAreaOfViewport(p)))
                inItemView = true;
        const QRect shown = shownRect(control);
        if (!inItemView && control->isEnabled() && shown.width() > 0 && shown.height() > 0)
            placed.append({control, shown});
    }
    for (int i = 0; i < placed.size(); ++i)
        for (int j = i + 1; j < placed.size(); ++j) {
            QWidget* a = placed[i].widget;
            QWidget* b = placed[j].widget;
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            const QRect both = placed[i].shown & placed[j].shown;
            if (both.width() <= 2 || both.height() <= 2)
                continue;
            // Below their nearest common ancestor: a layer that covers the other whole (a sheet, a
            // dimming overlay) takes the clicks by design.
            QWidget* common = a->parentWidget();
            while (common && !common->isAncestorOf(b))
                common = common->parentWidget();
            auto childOf = [&](QWidget* w) {
                while (w->parentWidget() != common)
                    w = w->parentWidget();
                return w;
            };
            if (common) {
                QWidget* layerA = childOf(a);
                QWidget* layerB = childOf(b);
                if ((layerA != a && layerA->geometry().contains(layerB->geometry()))
                    || (layerB != b && layerB->geometry().contains(layerA->geometry())))
                    continue;
                // An opaque layer stacked above the other (a sheet) hides what it covers from the pointer.
                const QObjectList& stack = common->children();
                QWidget* above = stack.indexOf(layerA) > stack.indexOf(layerB) ? layerA : layerB;
                if (above != a && above != b
                    && (above->autoFillBackground() || above->testAttribute(Qt::WA_StyledBackground)
                        || above->testAttribute(Qt::WA_OpaquePaintEvent)))
                    continue;
            }
            file(a, QStringLiteral("lies over the hit area of %1 \"%2\"").arg(objectPath(b), shownText(b)));
        }
}


// ---- Bars, overlays, dialogs, tooltips and menus ----

bool transientBar(const QScrollBar* bar) { return bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar) != 0; }

// Whether a track table's bar paints its thumb: the thumb is thicker than the track, so a line
// just outside the track and inside the thumb takes its colour only when one is drawn.
bool drawsThumb(TrackTableAlwaysVisibleScrollbar* bar)
{
    const QImage image = bar->grab().toImage();
    const bool horizontal = bar->orientation() == Qt::Horizontal;
    const int cross = horizontal ? image.height() : image.width();
    const int along = (horizontal ? image.width() : image.height()) / 2;
    const int thumbEdge = int(std::ceil((cross - ScrollbarGeometry::thumbThickness(cross)) / 2));
    const int trackEdge = int(std::floor((cross - ScrollbarGeometry::trackThickness(cross)) / 2));
    if (thumbEdge >= trackEdge || cross < 4)
        return true; // no line to read: take it as drawn
    const auto at = [&](int across) { return horizontal ? image.pixel(along, across) : image.pixel(across, along); };
    return at(thumbEdge) != at(0);
}

// A scroll bar of its own (not one laid over the content while scrolling) never covers its
// content, and shows no thumb where there is nothing to scroll.
void checkScrollBar(QScrollBar* bar)
{
    if (transientBar(bar) || shownRect(bar).isEmpty())
        return;
    const QAbstractScrollArea* area = nullptr;
    for (const QWidget* p = bar->parentWidget(); p && !area; p = p->isWindow() ? nullptr : p->parentWidget())
        area = qobject_cast<const QAbstractScrollArea*>(p);
    if (area && area->viewport()) {
        const QRect over = shownRect(bar) & shownRect(area->viewport());
        if (over.width() > 1 && over.height() > 1)
            file(bar, QStringLiteral("a scroll bar over its content (%1x%2 of the rows under it)").arg(over.width()).arg(over.height()));
    }
    if (bar->maximum() > bar->minimum())
        return;
    auto* own = qobject_cast<TrackTableAlwaysVisibleScrollbar*>(bar);
    if (!own || drawsThumb(own))
        file(bar, QStringLiteral("a scroll bar with a thumb where there is nothing to scroll"));
}

// What floats over the page without a place of its own in its layout: the support build's badge and
// the tile-size slider. Neither may cover a label's text or a control, nor an item of a list or grid
// the page cannot scroll out from under it.
bool isFloatingOverlay(const QWidget* widget)
{
    return widget->objectName() == u"supportBadge" || widget->objectName() == u"tileSizeSlider";
}

// The scroll area still able to move its content up from under a rectangle at the page's foot.
bool scrollsFurther(const QAbstractScrollArea* area)
{
    const QScrollBar* bar = area->verticalScrollBar();
    return bar && bar->value() < bar->maximum();
}

bool coveredByLayerAbove(QWidget* overlay, QWidget* other)
{
    QWidget* common = overlay->parentWidget();
    while (common && !common->isAncestorOf(other))
        common = common->parentWidget();
    if (!common)
        return false;
    auto layerOf = [common](QWidget* w) {
        while (w->parentWidget() != common)
            w = w->parentWidget();
        return w;
    };
    QWidget* mine = layerOf(overlay);
    QWidget* theirs = layerOf(other);
    const QObjectList& stack = common->children();
    return theirs != other && stack.indexOf(theirs) > stack.indexOf(mine) && theirs->geometry().contains(mine->geometry().intersected(common->rect()));
}

void checkFloatingOverlay(QWidget* overlay, const QList<QPointer<QWidget>>& shown)
{
    const QRect mine = shownRect(overlay);
    if (mine.width() < 2 || mine.height() < 2)
        return;
    QWidget* window = overlay->window();
    for (const QPointer<QWidget>& other : shown) {
        if (!other || other == overlay || other->isAncestorOf(overlay) || overlay->isAncestorOf(other) || other == window)
            continue;
        auto* label = qobject_cast<QLabel*>(other.data());
        const bool text = label && !label->text().isEmpty() && label->pixmap().isNull();
        if (!text && !(isControl(other) && other->isEnabled()))
            continue;
        // Scrolled content passes under it: a fault only where the page cannot move it out.
        const QAbstractScrollArea* scrolled = nullptr;
        for (const QWidget* p = other->parentWidget(); p && !scrolled && !p->isWindow(); p = p->parentWidget())
            scrolled = scrollAreaOfViewport(p);
        if (scrolled && scrollsFurther(scrolled))
            continue;
        // Under a layer stacked above it that covers it whole (a card over the window), the overlay
        // lies over nothing: the layer and what it holds are on top.
        if (coveredByLayerAbove(overlay, other))
            continue;
        const QRect both = mine & shownRect(other);
        if (both.width() > 2 && both.height() > 2)
            file(overlay, QStringLiteral("lies over %1 %2 \"%3\"")
                              .arg(text ? QStringLiteral("the text of") : QStringLiteral("the control"), objectPath(other), shownText(other)));
    }
    // A list or grid under it that cannot scroll further leaves what it draws there under it for
    // good: with the overlay taken away, the place must hold no text or mark (a caption, a duration).
    for (const QPointer<QWidget>& other : shown) {
        QAbstractScrollArea* area = other ? scrollAreaOfViewport(other) : nullptr;
        if (!area || overlay->isAncestorOf(area) || (shownRect(other) & mine).width() < 2 || scrollsFurther(area))
            continue;
        overlay->setVisible(false);
        const QImage under = window->grab(mine).toImage();
        overlay->setVisible(true);
        const double ink = inkContrast(under);
        if (ink >= 2.5)
            file(overlay, QStringLiteral("covers what %1 draws at its end (ink %2:1 under it), and the page cannot scroll it clear")
                              .arg(objectPath(area))
                              .arg(ink, 0, 'f', 2));
        break;
    }
}

QString themeFamily() { return ThemeStyles::font(TextStyle::Body).family(); }

void checkThemeFont(const QWidget* widget)
{
    if (shownText(widget).isEmpty())
        return;
    if (widget->font().family() != themeFamily())
        file(widget, QStringLiteral("text in %1, not the theme's %2").arg(widget->font().family(), themeFamily()));
}

// What the X server holds for the window: its _MOTIF_WM_HINTS as xprop reads them. A dialog is
// frameless when the hints name the decorations (flag 2) and ask for none; without the hints the
// window manager frames it. Offscreen (no X server) there is nothing to read.
std::optional<bool> serverFramed(QWidget* window)
{
    if (QGuiApplication::platformName() != u"xcb" || !window->windowHandle())
        return std::nullopt;
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_MOTIF_WM_HINTS")});
    if (!xprop.waitForFinished(5000) || xprop.exitCode() != 0)
        return std::nullopt;
    const QString out = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const qsizetype equals = out.indexOf(u'=');
    if (equals < 0)
        return true;
    const QStringList values = out.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
    if (values.size() < 3)
        return true;
    bool ok = false;
    const qulonglong flags = values[0].trimmed().toULongLong(&ok, 16);
    const qulonglong decorations = values[2].trimmed().toULongLong(nullptr, 16);
    return !ok || !(flags & 2) || decorations != 0;
}

// Every dialog on screen is the theme's card: the server's hints say so, not only Qt's flags.
void checkWindowFrames()
{
    static QSet<WId> seen;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || qobject_cast<QMenu*>(window))
            continue;
        const Qt::WindowType type = window->windowType();
        if (type != Qt::Dialog && type != Qt::Sheet)
            continue;
        const WId id = window->winId();
        if (seen.contains(id))
            continue;
        seen.insert(id);
        if (serverFramed(window).value_or(DialogChrome::framedByWindowManager(*window)))
            file(window, QStringLiteral("a top-level dialog the window manager frames (its _MOTIF_WM_HINTS ask for decorations)"));
    }
}

} // namespace

void checkDialogWindow(QWidget* dialog)
{
    if (!dialog || !walkingOn)
        return;
    if (DialogChrome::framedByWindowManager(*dialog))
        file(dialog, QStringLiteral("a dialog in the window manager's frame (its title bar, minimise and maximise buttons)"));
    QList<QWidget*> texts{dialog};
    texts += dialog->findChildren<QWidget*>();
    for (QWidget* widget : texts)
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget))
            checkThemeFont(widget);
}

void checkToolTip(QWidget* tip)
{
    if (!tip || !walkingOn)
        return;
    checkThemeFont(tip);
    // Qt's own panel is a square box outlined in the text's colour: the theme's card has a fainter edge.
    const QImage image = tip->grab().toImage();
    if (image.width() < 4 || image.height() < 4)
        return;
    const QColor edge = image.pixelColor(image.width() / 2, 0);
    const QColor ink = tip->palette().color(QPalette::ToolTipText);
    if (std::abs(edge.red() - ink.red()) + std::abs(edge.green() - ink.green()) + std::abs(edge.blue() - ink.blue()) < 24)
        file(tip, QStringLiteral("drawn as Qt's tooltip panel (an edge of %1, the text's colour)").arg(edge.name()));
}

void checkMenu(QMenu* menu)
{
    if (!menu || !walkingOn)
        return;
    const QImage image = menu->grab().toImage();
    std::optional<double> weakestEnabled;
    std::optional<double> strongestDisabled;
    QString disabledName;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator() || action->text().isEmpty() || !action->isVisible())
            continue;
        const QRect item = menu->actionGeometry(action) & image.rect();
        if (item.width() < 4 || item.height() < 4)
            continue;
        const double ink = inkContrast(image.copy(item));
        if (action->isEnabled()) {
            weakestEnabled = std::min(weakestEnabled.value_or(ink), ink);
        } else if (!strongestDisabled || ink > *strongestDisabled) {
            strongestDisabled = ink;
            disabledName = withoutMnemonics(action->text());
        }
    }
    if (weakestEnabled && strongestDisabled && *strongestDisabled >= *weakestEnabled)
        file(menu, QStringLiteral("its disabled item \"%1\" reads %2:1, as strong as its enabled ones (%3:1)")
                       .arg(disabledName).arg(*strongestDisabled, 0, 'f', 2).arg(*weakestEnabled, 0, 'f', 2));
}

namespace {
} // namespace

void beginShot(const QString& name, const QString& shotState)
{
    state().shot = name;
    state().state = shotState;
}

void setWalking(bool on) { walkingOn = on; }
bool walking() { return walkingOn; }

void walk(QWidget* root)
{
    if (!root || !walkingOn)
        return;
    QWidget* window = root->window();
    if (!window->isVisible())
        return;
    checkWindowFrames();
    // Held through QPointer: a toggle or a grab sends events, and a widget may rebuild its children on them.
    QList<QPointer<QWidget>> shown;
    QList<QWidget*> pending{window};
    while (!pending.isEmpty()) {
        QWidget* widget = pending.takeFirst();
        if (!widget->isVisible())
            continue;
        shown.append(widget);
        for (QObject* child : widget->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
                pending.append(w);
    }
    QList<QPointer<QWidget>> controls;
    for (const QPointer<QWidget>& widget : shown) {
        if (!widget || (widget != window && shownRect(widget).isEmpty()))
            continue; // gone, scrolled out of sight or clipped away whole
        checkInsideParent(widget);
        checkTextFits(widget);
        if (auto* bar = qobject_cast<QScrollBar*>(widget.data()))
            checkScrollBar(bar);
        if (isFloatingOverlay(widget))
            checkFloatingOverlay(widget, shown);
        if (isControl(widget)) {
            checkThemed(widget);
            controls.append(widget);
        }
    }
    // A window showing a web page is not grabbed (its GL view and the main thread can wait on each other).
    if (!window->property("kavroGrabFromScreen").toBool())
        for (const QPointer<QWidget>& control : controls)
            if (control && control->isVisible())
                checkEnabledLook(control);
    QList<QWidget*> remaining;
    for (const QPointer<QWidget>& control : controls)
        if (control && control->isVisible())
            remaining.append(control);
    checkOverlaps(remaining);
}

void checkSwitchedLikeFresh(QWidget* fresh, const QImage& switched, const QImage& switchedLater, const QImage& freshShot)
{
    if (!fresh || !walkingOn)
        return;
    if (switched.size() != freshShot.size() || switchedLater.size() != switched.size()) {
        file(fresh->window(), QStringLiteral("switched while open, it is %1x%2; made in the new scheme, %3x%4")
                                  .arg(switched.width()).arg(switched.height()).arg(freshShot.width()).arg(freshShot.height()));
        return;
    }
    // Moving places, in cells of 16 px with their neighbours: an animation's next frame strays a little.
    constexpr int cell = 16;
    const int columns = (switched.width() + cell - 1) / cell;
    const int rows = (switched.height() + cell - 1) / cell;
    QList<bool> moving(columns * rows, false);
    for (int y = 0; y < switched.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(switched.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(switchedLater.constScanLine(y));
        for (int x = 0; x < switched.width(); ++x)
            if (a[x] != b[x])
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int cx = x / cell + dx, cy = y / cell + dy;
                        if (cx >= 0 && cy >= 0 && cx < columns && cy < rows)
                            moving[cy * columns + cx] = true;
                    }
    }
    QPoint first(-1, -1);
    int differing = 0;
    QRect extent;
    for (int y = 0; y < switched.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(switched.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(freshShot.constScanLine(y));
        for (int x = 0; x < switched.width(); ++x)
            if (a[x] != b[x] && !moving[(y / cell) * columns + x / cell]) {
                if (first.x() < 0)
                    first = QPoint(x, y);
                ++differing;
                extent |= QRect(x, y, 1, 1);
            }
    }
    if (first.x() < 0)
        return;
    const double ratio = freshShot.devicePixelRatio();
    const QPoint at(int(first.x() / ratio), int(first.y() / ratio));
    QWidget* window = fresh->window();
    const QWidget* under = window->childAt(at);
    file(under ? under : window,
         QStringLiteral("switched while open it differs from one made in the new scheme: first at (%1, %2) %3, made afresh %4; "
                        "%5 px within %6,%7 %8x%9")
             .arg(at.x()).arg(at.y()).arg(QColor(switched.pixel(first)).name(), QColor(freshShot.pixel(first)).name())
             .arg(differing).arg(extent.x()).arg(extent.y()).arg(extent.width()).arg(extent.height()));
}

QPixmap auditedGrab(QWidget* widget, const QRect& rect)
{
    walk(widget);
    return widget->grab(rect);
}

QStringList faults() { return state().faults; }

} // namespace kavro::WidgetAudit
