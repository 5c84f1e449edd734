/*
 * Draws the equaliser's compact pop-up buttons and keeps their menus in step with a value that the
 * owner holds. A pick runs from a menu action's signal to picked(), out through the setter the
 * owner supplied, and comes back when the getter is read again for the check marks and the face.
 * The getters are also read on each paint and before a menu opens, so no picker stores a selection
 * of its own. The selectors at the end wrap a picker and supply its list, width and wiring.
 */
#include "KavroApp/Equalizer/ParametricEQPopUpPicker.h"

#include <algorithm>
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>

#include "KavroApp/Chrome/DisabledLook.h"
#include "KavroApp/Equalizer/ParametricEQFilterIcon.h"
#include "KavroApp/Support/MenuText.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

namespace kavro {

namespace {

QFont eqPickerFont() { return ThemeAssets::uiFont(11, QFont::Medium); }

// Menu rows show the 32 x 16 shape images at their own size instead of a 16-point square.
class ShapeMenuStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    // The metric is one number used for both sides of the icon square, so the row image's longer
    // side, its width, is given. Other metrics go on to the wrapped style, which keeps the menu's
    // usual spacing.
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_SmallIconSize)
            return ParametricEQFilterIconImage::rowWidth;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

void eqPreparePopUpButton(QToolButton* button)
{
    // Without a default action on the button, the whole face opens the menu on a press.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(true);
    // Reachable with the Tab key, while a click leaves the focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFont(eqPickerFont());
    button->setFixedHeight(ParametricEQPickerChrome::pickerHeight);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// The target box is in logical points and the source is the pixmap's full pixel rectangle, so the
// chevron fills 9 x 9 points at any display ratio. In a button 80 wide it starts at x = 68, clear
// of the text, which ends 14 points from the right edge at 66.
void eqPaintChevron(QPainter& p, const QRect& rect, const QColor& color)
{
    const QPixmap chevron =
        ThemeAssets::symbolPixmap(QStringLiteral("chevron.down"), 9, color, p.device()->devicePixelRatioF());
    p.drawPixmap(QRectF(rect.right() - 11, rect.center().y() - 4, 9, 9), chevron, QRectF(chevron.rect()));
}

QColor eqSecondaryText(const QWidget* widget)
{
    QColor c = widget->palette().color(QPalette::WindowText);
    c.setAlphaF(0.55f);
    return c;
}

} // namespace

// The content's width is read once, here, so it must be final before it is handed in. A content 76
// wide gives a 92 x 30 widget with the content at x = 8, y = 4; a smaller frameWidth is raised to
// the content's width plus 16.
ParametricEQPickerChrome::ParametricEQPickerChrome(QWidget* content, QWidget* parent, int frameWidth)
    : QWidget(parent), m_content(content)
{
    content->setParent(this);
    const int w = content->width();
    // The owner's frame is (w + 16) x 22 unless given; the chrome, (w + 14) x 30 centred on it,
    // reaches 4 points beyond it above and below, so the widget covers that too.
    const int frame = std::max(frameWidth, w + 16);
    setFixedSize(frame, pickerHeight + 8);
    content->setGeometry((frame - w) / 2, 4, w, pickerHeight);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ParametricEQPickerChrome::setTheme(const ThemeTokens& theme)
{
    if (theme == m_theme)
        return;
    m_theme = theme;
    update();
}

void ParametricEQPickerChrome::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = m_content->width() + 14;
    const QRectF frame = QRectF((width() - w) / 2.0, 0, w, height());
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    p.fillPath(shape, m_theme.surface);
    QPainterPath border;
    // Half a point inwards keeps the 1-point pen within the fill instead of straddling its edge,
    // and the radius shrinks by the same half so the corners stay parallel.
    border.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 5.5, 5.5);
    p.setPen(QPen(withOpacity(m_theme.border, 0.55), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(border);
}

// MARK: titled pop-up

ParametricEQPopUpPicker::ParametricEQPopUpPicker(QWidget* parent) : QToolButton(parent), m_menu(new QMenu(this))
{
    eqPreparePopUpButton(this);
    setMenu(m_menu);
    // The bound value can change while the menu is closed, so the mark is set just before the rows
    // appear.
    connect(m_menu, &QMenu::aboutToShow, this, &ParametricEQPopUpPicker::sync);
}

// Each action captures its own row number, and sync() matches actions to titles by position. Menu
// order and m_titles must therefore stay the same, which is why a changed list replaces all the
// actions.
void ParametricEQPopUpPicker::setTitles(const QStringList& titles)
{
    if (titles != m_titles) {
        m_titles = titles;
        // A pick can change the titles from inside the picked action's own signal: free it later.
        for (QAction* action : m_menu->actions()) {
            m_menu->removeAction(action);
            action->deleteLater();
        }
        for (qsizetype i = 0; i < titles.size(); ++i) {
            QAction* action = m_menu->addAction(menuText(titles[i]));
            action->setCheckable(true);
            action->setFont(eqPickerFont());
            connect(action, &QAction::triggered, this, [this, i] { picked(int(i)); });
        }
        ++m_itemRebuilds;
    }
    // Needed for an equal list too, because the bound index may have moved.
    sync();
}

void ParametricEQPopUpPicker::setPickerWidth(int width) { setFixedWidth(width); }

void ParametricEQPopUpPicker::setTextColor(const QColor& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    update();
}

// With three titles a bound 7 shows row 2 and a bound -1 shows row 0. The empty list returns
// first, since std::clamp must not be given an upper limit below its lower one.
int ParametricEQPopUpPicker::shownIndex() const
{
    if (m_titles.isEmpty())
        return 0;
    const int bound = selection ? selection() : 0;
    return std::clamp(bound, 0, int(m_titles.size()) - 1);
}

QString ParametricEQPopUpPicker::shownTitle() const { return m_titles.isEmpty() ? QString() : m_titles[shownIndex()]; }

void ParametricEQPopUpPicker::sync()
{
    // A menu row cannot take a colour of its own: the shown entry carries the menu's check mark.
    const QList<QAction*> actions = m_menu->actions();
    const int shown = shownIndex();
    for (qsizetype i = 0; i < actions.size(); ++i)
        actions[i]->setChecked(i == shown);
    // The face shows only this title: a band's edit (each step of a drag) that leaves it repaints nothing.
    if (const QString title = menuText(shownTitle()); title != text()) {
        // The button's text records the last title in its menuText() form, so the comparison has
        // to use that form as well. Painting draws the title without that conversion.
        setText(title);
        update();
    }
}

// The binding is written first so that onSelect sees the new value. sync() comes last because
// either callback may have changed the titles or the index.
void ParametricEQPopUpPicker::picked(int index)
{
    if (index < 0)
        return;
    if (setSelection)
        setSelection(index);
    if (onSelect)
        onSelect(index);
    sync();
}

void ParametricEQPopUpPicker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabledOpacity(*this)); // the face is drawn here, not by the style: it fades itself
    p.setFont(eqPickerFont());
    // An unset colour is invalid and gives way to the palette's text colour.
    p.setPen(m_textColor.isValid() ? m_textColor : palette().color(QPalette::WindowText));
    const QRect textRect = rect().adjusted(4, 0, -14, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(shownTitle(), Qt::ElideRight, textRect.width()));
    eqPaintChevron(p, rect(), eqSecondaryText(this));
}

// MARK: shape pop-up

ParametricEQShapePopUpPicker::ParametricEQShapePopUpPicker(QList<ParametricEQFilterType> filterTypes, QWidget* parent)
    : QToolButton(parent), m_filterTypes(std::move(filterTypes))
{
    eqPreparePopUpButton(this);
    setAccessibleName(QStringLiteral("Shape"));
    // Gives the button a menu before an accent is known. The rows get their images later, from
    // updateMenuCheckmarks().
    buildMenu();
}

void ParametricEQShapePopUpPicker::setPickerWidth(int width) { setFixedWidth(width); }

void ParametricEQShapePopUpPicker::setAccent(const QColor& accent)
{
    if (accent == m_accent && m_lastMenuAccent == accent)
        return;
    m_accent = accent;
    if (!m_lastMenuAccent || *m_lastMenuAccent != accent) {
        // Emptied before the rows are drawn again, so that none keeps an image in the former
        // accent.
        ParametricEQFilterIconImage::clearMenuRowCache();
        buildMenu();
    }
    updateMenuCheckmarks();
    update();
}

// The new menu is put in place before the old one is released. The release is deferred because a
// pick in the old menu can lead to a new accent, and its action would still be emitting.
void ParametricEQShapePopUpPicker::buildMenu()
{
    QMenu* old = m_menu;
    m_menu = new QMenu(this);
    // Built from the style's name, so the proxy gets a base style of its own. Given the style
    // object itself, it would take ownership of a style that other widgets use.
    auto* style = new ShapeMenuStyle(m_menu->style()->name());
    // QWidget::setStyle() takes no ownership, so the menu is made the parent and the style goes
    // with it.
    style->setParent(m_menu);
    m_menu->setStyle(style);
    for (qsizetype i = 0; i < m_filterTypes.size(); ++i) {
        QAction* action = m_menu->addAction(label(m_filterTypes[i]));
        // updateMenuCheckmarks() finds the row's shape again through this index.
        action->setData(int(i));
        action->setFont(eqPickerFont());
        connect(action, &QAction::triggered, this, [this, i] { picked(int(i)); });
    }
    connect(m_menu, &QMenu::aboutToShow, this, &ParametricEQShapePopUpPicker::updateMenuCheckmarks);
    setMenu(m_menu);
    if (old)
        old->deleteLater();
    m_lastMenuAccent = m_accent;
    ++m_menuBuilds;
}

int ParametricEQShapePopUpPicker::selectedEntry() const
{
    if (!filterType)
        return 0;
    const qsizetype at = m_filterTypes.indexOf(filterType());
    return at < 0 ? 0 : int(at);
}

void ParametricEQShapePopUpPicker::updateMenuCheckmarks()
{
    const int selected = selectedEntry();
    for (QAction* action : m_menu->actions()) {
        bool ok = false;
        const int tag = action->data().toInt(&ok);
        // An action without a stored index fails the conversion and is left as it is.
        if (!ok || tag < 0 || tag >= m_filterTypes.size())
            continue;
        // The check mark is part of the row image, so every row's icon lines up.
        action->setCheckable(false);
        action->setIcon(QIcon(ParametricEQFilterIconImage::menuRow(m_filterTypes[tag], m_accent, tag == selected)));
        action->setText(label(m_filterTypes[tag]));
    }
}

void ParametricEQShapePopUpPicker::picked(int index)
{
    if (index < 0 || index >= m_filterTypes.size())
        return;
    if (setFilterType)
        setFilterType(m_filterTypes[index]);
    // Reads the bound shape again, so the marks follow what the owner now reports and not simply
    // the row clicked.
    updateMenuCheckmarks();
    update();
}

void ParametricEQShapePopUpPicker::paintEvent(QPaintEvent*)
{
    // A QMenu keeps no chosen item for the face to adopt, so the face draws the chosen shape itself.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabledOpacity(*this));
    // selectedEntry() returns 0 for an empty list too, so the lookup below needs at least one
    // shape.
    if (m_filterTypes.isEmpty())
        return;
    const ParametricEQFilterType shape = m_filterTypes[selectedEntry()];
    const QPixmap icon = ParametricEQFilterIconImage::make(shape, m_accent);
    const double iconTop = (height() - ParametricEQFilterIcon::iconHeight) / 2.0;
    p.drawPixmap(QRectF(4, iconTop, ParametricEQFilterIcon::iconWidth, ParametricEQFilterIcon::iconHeight), icon,
                 QRectF(icon.rect()));
    p.setFont(eqPickerFont());
    p.setPen(m_accent);
    const QRect textRect = rect().adjusted(4 + ParametricEQFilterIcon::iconWidth + 4, 0, -14, 0);
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(shortLabel(shape), Qt::ElideRight, textRect.width()));
    eqPaintChevron(p, rect(), eqSecondaryText(this));
}

// MARK: selectors

namespace {

// The width is set here because the chrome measures its content while being constructed. The
// picker starts without a parent and the chrome adopts it.
ParametricEQShapePopUpPicker* makeShapePicker()
{
    auto* picker = new ParametricEQShapePopUpPicker(allParametricEQFilterTypes());
    picker->setPickerWidth(76);
    return picker;
}

} // namespace

ParametricEQShapeSelector::ParametricEQShapeSelector(QWidget* parent)
    : ParametricEQPickerChrome(makeShapePicker(), parent)
{
    m_picker = static_cast<ParametricEQShapePopUpPicker*>(content());
}

// The callbacks are installed before setTitles(), which already reads the selection through
// sync(). The owner's getter is not set at that point, so the first face shows the default slope.
ParametricEQSlopeSelector::ParametricEQSlopeSelector(QList<qint64> slopes, QWidget* parent)
    : QWidget(parent), m_slopes(std::move(slopes)), m_picker(new ParametricEQPopUpPicker(this))
{
    m_picker->setAccessibleName(QStringLiteral("Slope"));
    m_picker->setPickerWidth(80);
    m_picker->selection = [this] { return selectionIndex(); };
    m_picker->setSelection = [this](int index) {
        if (index >= 0 && index < m_slopes.size() && setSlopeDBPerOctave)
            setSlopeDBPerOctave(m_slopes[index]);
    };
    m_picker->onSelect = [this](int) {
        if (onChange)
            onChange();
    };
    QStringList titles;
    for (qint64 slope : m_slopes)
        titles.append(ParametricEQPreferences::slopeLabel(slope));
    m_picker->setTitles(titles);
    setFixedSize(80, ParametricEQPickerChrome::pickerHeight);
}

// With slopes 6, 12 and 24, a bound 24 gives row 2, while a bound 18 is not listed and gives row
// 1, that of 12.
int ParametricEQSlopeSelector::selectionIndex() const
{
    if (slopeDBPerOctave) {
        const qsizetype at = m_slopes.indexOf(slopeDBPerOctave());
        if (at >= 0)
            return int(at);
    }
    const qsizetype twelve = m_slopes.indexOf(ParametricEQSlopes::defaultSlope);
    return twelve >= 0 ? int(twelve) : 0;
}

} // namespace kavro
