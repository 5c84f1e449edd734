/*
 * Lays out and paints the shared parts of a settings pane. A pane creates a SettingsForm, asks
 * addSection for a group's layout and fills it with rows, usually from row, which also ties the
 * label to its control for accessibility. Headers and help labels create the info icons, and an
 * icon builds its popup the first time it is shown. The custom painting reads its colours from the
 * palette at paint time, so a repaint is enough to follow a theme change.
 */
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Support/ChosenOptionGroup.h"
#include "KavroApp/Support/ClampedTextLabel.h"
#include "KavroTheme/ThemeStyles.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

#include <algorithm>
#include <QButtonGroup>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kavro {

// ---- SettingsInfoButton ----

class SettingsInfoButton::Popup final : public QFrame {
public:
    // The popup is a window of its own, so the pane's edges cannot clip it. Its parent is the
    // icon's window, not the icon.
    explicit Popup(const QString& help, QWidget* anchor)
        : QFrame(anchor->window(), Qt::ToolTip | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // If showing the popup activated it, an icon reached by Tab would lose the focus and
        // focusOutEvent would hide the help again.
        setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // 3 px more between lines than the font gives.
        label->setText(help);
        label->setStyleSheet(QStringLiteral("QLabel { line-height: 130%; }"));
        layout->addWidget(label);
        // Between 180 and 360 px of text, growing in height past that.
        const QFontMetrics metrics(label->font());
        // Help measuring 120 px gives 121 and is raised to 180; 250 px gives 251; 900 px is cut to
        // 360 and wraps. The width is fixed before adjustSize so the height is worked out for text
        // wrapped at that width.
        const int textWidth = std::clamp(metrics.horizontalAdvance(help) + 1, popupMinimumWidth, popupMaximumWidth);
        label->setFixedWidth(textWidth);
        adjustSize();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Mid), 1));
        painter.setBrush(palette().color(QPalette::ToolTipBase));
        // A 1 px pen is centred on its path, so the half pixel inset puts the line on whole pixels
        // inside the widget: at 100 px wide the path runs from 0.5 to 99.5. Without it the outer
        // half of the border would be cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
    QLabel* label = nullptr;
};

SettingsInfoButton::SettingsInfoButton(const QString& help, QWidget* parent) : QWidget(parent), m_help(help)
{
    setFixedSize(side, side);
    setAccessibleName(tr("More information"));
    // Gives a screen reader the help text without the popup having to be shown.
    setAccessibleDescription(help);
    setAttribute(Qt::WA_Hover);
    // The keys reach the help too: it shows while the mark has them.
    setFocusPolicy(Qt::TabFocus);
}

void SettingsInfoButton::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    setShowTooltip(true);
}

void SettingsInfoButton::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Focus and pointer can each hold the help open, so losing one hides it only when the other is
    // gone too; leaveEvent is the mirror of this. Tab to the icon, pass the pointer over it and
    // away, and the help stays until the focus moves on.
    if (!underMouse())
        setShowTooltip(false);
}

// The popup belongs to the window, so without this it would outlive its icon until the window
// went. Deleting null, when the help was never shown, does nothing.
SettingsInfoButton::~SettingsInfoButton() { delete m_popup; }

QWidget* SettingsInfoButton::popup() const { return m_popup; }

void SettingsInfoButton::setShowTooltip(bool show)
{
    // Entering with the pointer while the focus already shows the help ends here, so the popup is
    // not placed a second time.
    if (show == m_showTooltip)
        return;
    m_showTooltip = show;
    if (!show) {
        if (m_popup)
            m_popup->hide();
        return;
    }
    if (!m_popup) {
        m_popup = new Popup(m_help, this);
        m_popup->setPalette(palette());
    }
    // Above the icon, centred on it, kept on its screen.
    const QPoint top = mapToGlobal(QPoint(width() / 2, 0));
    // With the icon's top middle at (500, 300) and a popup of 208 × 60, this gives x = 500 - 104 =
    // 396 and y = 300 - 60 - 4 = 236.
    QPoint at(top.x() - m_popup->width() / 2, top.y() - m_popup->height() - 4);
    if (const QScreen* display = screen()) {
        const QRect area = display->availableGeometry();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // does not allow; a popup wider than the screen starts at the left edge. On an area from 0
        // to 1279, a 208 px popup goes no further right than 1071.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - m_popup->width())));
        // No room above: the popup goes 4 px below the icon instead of covering it.
        if (at.y() < area.top())
            at.setY(mapToGlobal(QPoint(0, height())).y() + 4);
    }
    m_popup->move(at);
    m_popup->show();
    m_popup->raise();
}

void SettingsInfoButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPixmap icon = ThemeAssets::symbolPixmap(QStringLiteral("info.circle"), 14, palette().color(QPalette::PlaceholderText),
                                                   devicePixelRatioF());
    // The 14 px symbol is centred in the 18 px side, (18 - 14) / 2 = 2; keep the three numbers in
    // step.
    painter.drawPixmap(QRect(2, 2, 14, 14), icon);
}

void SettingsInfoButton::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setShowTooltip(true);
}

void SettingsInfoButton::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!hasFocus())
        setShowTooltip(false);
}

// ---- Labels ----

SettingsSectionHeader::SettingsSectionHeader(const QString& title, const QString& help, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    layout->addWidget(m_title, 0, Qt::AlignVCenter);
    // Without help there is no icon and infoButton returns null, so callers must check it.
    if (!help.isEmpty()) {
        m_info = new SettingsInfoButton(help, this);
        layout->addWidget(m_info, 0, Qt::AlignVCenter);
    }
    layout->addStretch();
}

SettingsHelpLabel::SettingsHelpLabel(const QString& title, const QString& help, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* clampedTitle = new ClampedTextLabel(this);
    clampedTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    clampedTitle->setMaximumLines(maximumLines);
    clampedTitle->setFullText(title);
    m_title = clampedTitle;
    m_info = new SettingsInfoButton(help, this);
    layout->addWidget(m_title, 1, Qt::AlignTop);
    // Level with the first line of the title, at its ideal size so a long title wraps instead.
    auto* column = new QWidget(this);
    auto* columnLayout = new QVBoxLayout(column);
    const int firstLine = QFontMetrics(m_title->font()).height();
    // Centres the icon on the first line: a 24 px line gives (24 - 18) / 2 = 3 px above it. A line
    // lower than the icon would give a negative margin, so it stops at 0.
    columnLayout->setContentsMargins(0, std::max(0, (firstLine - SettingsInfoButton::side) / 2), 0, 0);
    columnLayout->addWidget(m_info);
    columnLayout->addStretch();
    layout->addWidget(column, 0, Qt::AlignTop);
}

// ---- Background ----

SettingsPaneMaterialBackground::SettingsPaneMaterialBackground(QWidget* parent) : QWidget(parent)
{
    // Clicks pass through to whatever lies underneath, as this widget only paints.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsPaneMaterialBackground::paintEvent(QPaintEvent*)
{
    // The window colour, active and inactive alike, so it stays lit when the window loses focus.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Active, QPalette::Window));
}

// ---- Form ----

SettingsForm::SettingsForm(QWidget* parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kSideInset, 0, kSideInset, 0);
    m_layout->setSpacing(6);
    // Preferred, not Maximum: a maximum is the size hint, which for wrapped text (the stress
    // report) is shorter than the height its width needs, and the text was cut.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QVBoxLayout* SettingsForm::addSection(const QString& title, const QString& help)
{
    // The extra gap goes between sections only; the first one starts flush with the top.
    if (m_layout->count() > 0)
        m_layout->addSpacing(10);
    // Cleared first so that a section without a title reports no header, rather than the one of
    // the section before it.
    m_lastHeader = nullptr;
    if (!title.isEmpty()) {
        m_lastHeader = new SettingsSectionHeader(title, help, this);
        m_layout->addWidget(m_lastHeader);
    }
    auto* group = new SettingsFormGroup(this);
    m_lastGroup = group;
    m_layout->addWidget(group);
    // The cast is unchecked and relies on the SettingsFormGroup constructor installing a
    // QVBoxLayout; change the two together.
    return static_cast<QVBoxLayout*>(group->layout());
}

// Appends at the end of the form, so call it before the next addSection. The 12 px sides match the
// group's inner margin and line the text up with the rows above.
QLabel* SettingsForm::addFooter(const QString& text)
{
    QLabel* footer = caption(text);
    footer->setContentsMargins(12, 0, 12, 0);
    m_layout->addWidget(footer);
    return footer;
}

namespace {
// The text that titles a row: a plain label, or the title of a help label or header.
QLabel* rowTitle(QWidget* label)
{
    if (auto* plain = qobject_cast<QLabel*>(label))
        return plain;
    if (auto* help = qobject_cast<SettingsHelpLabel*>(label))
        return help->titleLabel();
    if (auto* header = qobject_cast<SettingsSectionHeader*>(label))
        return header->titleLabel();
    // Any other widget is searched for a nested label; the result may be null, and row then sets
    // neither buddy nor name.
    return label->findChild<QLabel*>();
}
} // namespace

// Either argument may be null. Without a label a stretch takes its place, so the control still
// sits at the right. The row has no parent until the caller adds it to a layout.
QWidget* SettingsForm::row(QWidget* label, QWidget* control)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    if (label)
        layout->addWidget(label, 1);
    else
        layout->addStretch(1);
    if (control)
        layout->addWidget(control, 0, Qt::AlignVCenter);
    // The label names the control beside it, for the screen reader as for the eye.
    if (label && control)
        if (QLabel* title = rowTitle(label)) {
            title->setBuddy(control);
            // The whole title, not the lines a clamped label shows.
            const auto* clamped = dynamic_cast<const ClampedTextLabel*>(title);
            // A name the caller has already given the control is kept, so set a custom one before
            // calling row. A checkbox without text, for instance, takes the row's title as its
            // name.
            if (control->accessibleName().isEmpty())
                control->setAccessibleName(clamped ? clamped->fullText() : title->text());
        }
    return row;
}

QLabel* SettingsForm::caption(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ThemeStyles::font(TextStyle::Subheadline));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

SettingsFormGroup::SettingsFormGroup(QWidget* parent) : QFrame(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(8);
}

void SettingsFormGroup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withOpacity(palette().color(QPalette::Mid), 0.6), 1));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

// ---- SettingsSegment ----

SettingsSegment::SettingsSegment(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setMinimumWidth(72);
}

QSize SettingsSegment::sizeHint() const
{
    const QFontMetrics metrics(font());
    // A 40 px title gives 64 and is raised to the 72 px minimum; a 90 px title gives 114. The
    // measure uses the normal font, so selecting a segment does not change its width, and the 24
    // px of side room must also absorb the heavier weight drawn when checked.
    return {std::max(minimumWidth(), metrics.horizontalAdvance(text()) + 24), std::max(26, metrics.height() + 10)};
}

void SettingsSegment::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Faded as the style fades the other disabled controls.
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QPalette& colours = palette();
    const bool on = isChecked();
    QColor fill = colours.color(QPalette::Button);
    if (on)
        fill = colours.color(QPalette::Highlight);
    else if (underMouse() && isEnabled())
        fill = withOpacity(colours.color(QPalette::Mid), 0.5);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.color(QPalette::Button));
    // An opaque-first coat in the button colour, since the hover fill is half transparent and
    // would otherwise let the background through.
    painter.drawRoundedRect(box, 6, 6);
    painter.setBrush(fill);
    painter.setPen(QPen(on ? colours.color(QPalette::Link) : colours.color(QPalette::Mid), 1));
    painter.drawRoundedRect(box, 6, 6);
    QFont label = font();
    label.setWeight(on ? QFont::DemiBold : QFont::Normal);
    painter.setFont(label);
    // The active group is named outright, so the title keeps its colour when the window is
    // inactive.
    painter.setPen(colours.color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus() && focusPolicy() != Qt::NoFocus) {
        painter.setPen(QPen(withOpacity(colours.color(QPalette::Link), 0.6), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 4, 4);
    }
}

// The strip owns the buttons while the group only refers to them and stays with the caller. No
// segment is checked here; the caller checks the current one by its tag.
QWidget* settingsSegmentedControl(QButtonGroup* group, const QList<std::pair<QString, int>>& segments)
{
    auto* strip = new QWidget;
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    group->setExclusive(true);
    for (const auto& [title, tag] : segments) {
        auto* segment = new SettingsSegment(title, strip);
        // The tag becomes the button's id, so checkedId returns it directly. Avoid -1:
        // QButtonGroup takes it as a request to pick an id itself, and returns it when nothing is
        // checked.
        group->addButton(segment, tag);
        layout->addWidget(segment);
    }
    ChosenOptionGroup::follow(group);
    return strip;
}

} // namespace kavro
