/*
 * Supplies the font helpers, grouped card and section header for the metadata fix views, and a
 * hand-painted card for choosing a lookup source. The lookup card's setters store their values,
 * rebuild the accessible description and ask for a repaint. Its painting, height and tooltip area
 * each compute the same vertical layout from the same constants and scaled fonts, so a change to
 * one must be made in the others. A custom accessible interface presents the card as a radio
 * button.
 */
#include "KavroApp/MetadataTools/MetadataFixCards.h"

#include "KavroApp/Chrome/DisabledLook.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {
namespace {

// These sizes feed textWidth(), heightForWidth(), estimateRect() and paintEvent() alike, so the
// measured text and the drawn text wrap at the same width.
constexpr int kPadding = 16;
constexpr int kTile = 44;
constexpr int kSpacing = 14;
constexpr int kMark = 20;

QFont scaled(const QFont& base, double factor, QFont::Weight weight = QFont::Normal)
{
    return metadataFixScaledFont(base, factor, weight);
}

} // namespace

// A QFont has either a pixel size or a point size, and the unset one reads as -1, so the one in
// use is scaled. 13 pixels at 0.85 become 11; 10 points at 1.15 become 11.5. The floor of 1 keeps
// the pixel size valid. The given weight replaces that of the base font.
QFont metadataFixScaledFont(const QFont& base, double factor, QFont::Weight weight)
{
    QFont font = base;
    if (base.pixelSize() > 0)
        font.setPixelSize(std::max(1, qRound(base.pixelSize() * factor)));
    else
        font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// Passes the base's own weight through, because the scaling helper would otherwise replace it.
QFont metadataFixFontInFamily(const QFont& base, const QString& family, double factor)
{
    QFont font = metadataFixScaledFont(base, factor, base.weight());
    font.setFamily(family);
    return font;
}

// Creating the layout with the card as parent installs it, so content added to it becomes part of
// the card.
MetadataFixGroupedCard::MetadataFixGroupedCard(QWidget* parent) : QFrame(parent), m_content(new QVBoxLayout(this))
{
    m_content->setContentsMargins(12, 8, 12, 8);
    m_content->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void MetadataFixGroupedCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The fill is the text colour at 6 percent, so the card stands out slightly from the
    // background in light and dark palettes alike.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

// A missing count leaves the number out altogether, while a count of 0 is still shown as "(0)".
QWidget* metadataFixSectionHeader(const QString& title, std::optional<int> count, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("metadataFixSectionHeader"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* titleLabel = new QLabel(title, row);
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    titleLabel->setFont(scaled(row->font(), 1.15, QFont::DemiBold));
    layout->addWidget(titleLabel);
    if (count) {
        auto* countLabel = new QLabel(QStringLiteral("(%1)").arg(*count), row);
        countLabel->setObjectName(QStringLiteral("sectionCount"));
        // Qt has no tabular-figures switch: the mono face keeps the digits of equal width.
        QFont font = metadataFixFontInFamily(row->font(), QStringLiteral("Geist Mono"), 1.15);
        // Set afterwards, since the family helper keeps the weight of the row's font.
        font.setWeight(QFont::DemiBold);
        countLabel->setFont(font);
        countLabel->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(countLabel);
    }
    layout->addStretch(1);
    return row;
}

// ---- Lookup source card ----

namespace {

// The two sources are one choice of two: read as radio buttons, the chosen one checked, not as
// check boxes that could both be on.
class LookupSourceCardAccessible final : public QAccessibleWidget {
public:
    explicit LookupSourceCardAccessible(QWidget* card) : QAccessibleWidget(card, QAccessible::RadioButton) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // Taken from the card's own selection, the value the setters maintain, so what is read out
        // matches the selection.
        s.checked = static_cast<MetadataFixLookupSourceCard*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Goes through click(), so assistive tools set off the same signals as a mouse click. Other
    // action names are ignored.
    void doAction(const QString& name) override
    {
        if (name == pressAction())
            static_cast<MetadataFixLookupSourceCard*>(widget())->click();
    }
};

// Qt offers objects of other classes to this factory too; returning null for them leaves them to
// the other factories.
QAccessibleInterface* lookupSourceCardFactory(const QString&, QObject* object)
{
    auto* card = qobject_cast<MetadataFixLookupSourceCard*>(object);
    return card ? new LookupSourceCardAccessible(card) : nullptr;
}

} // namespace

MetadataFixLookupSourceCard::MetadataFixLookupSourceCard(ThemeController& theme, QString title, QString subtitle,
                                                         QString systemImage, QWidget* parent)
    : QAbstractButton(parent), m_theme(theme), m_title(std::move(title)), m_subtitle(std::move(subtitle)),
      m_systemImage(std::move(systemImage))
{
    // The static initializer runs with the first card only, so the factory is registered once
    // however many cards are made.
    static const bool installed = [] {
        QAccessible::installFactory(lookupSourceCardFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(m_title);
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    pointerHandContinuousHover(this);
    // The theme is held by reference and must outlive the card. The overload has to be named
    // because update() exists in several forms.
    connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
    refreshAccessibility();
}

// Estimate, status and help are replaced together, so passing no estimate also clears an old
// status. No new layout is requested, because the height already reserves the estimate's line.
void MetadataFixLookupSourceCard::setEstimate(std::optional<QString> estimate, std::optional<MetadataFixAnalyzeTimingStatus> status,
                                              QString help)
{
    m_estimate = std::move(estimate);
    m_status = std::move(status);
    m_estimateHelp = std::move(help);
    refreshAccessibility();
    update();
}

void MetadataFixLookupSourceCard::setFootnote(std::optional<QString> footnote)
{
    m_footnote = std::move(footnote);
    refreshAccessibility();
    update();
}

void MetadataFixLookupSourceCard::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The selected trait: a checkable button that is checked.
    setCheckable(true);
    // A button that is not checkable ignores setChecked(), hence the order of these two calls.
    setChecked(selected);
    refreshAccessibility();
    update();
}

// Puts the meaning of the coloured dot into words: a medium status with "about 2 min" reads
// "Medium wait, about 2 min". Without a status the estimate stands alone.
QString MetadataFixLookupSourceCard::estimateAccessibilityLabel() const
{
    if (!m_estimate)
        return {};
    if (!m_status)
        return *m_estimate;
    switch (*m_status) {
    case MetadataFixAnalyzeTimingStatus::short_: return QStringLiteral("Short wait, ") + *m_estimate;
    case MetadataFixAnalyzeTimingStatus::medium: return QStringLiteral("Medium wait, ") + *m_estimate;
    case MetadataFixAnalyzeTimingStatus::long_: return QStringLiteral("Long wait, ") + *m_estimate;
    }
    return *m_estimate;
}

// Short and medium use fixed colours, while long follows the theme's destructive colour and
// changes with it.
QColor MetadataFixLookupSourceCard::timingStatusColor(MetadataFixAnalyzeTimingStatus status) const
{
    switch (status) {
    case MetadataFixAnalyzeTimingStatus::short_: return QColor(0x34, 0xc7, 0x59);
    case MetadataFixAnalyzeTimingStatus::medium: return QColor(0xff, 0x95, 0x00);
    case MetadataFixAnalyzeTimingStatus::long_: return m_theme.tokens().destructive;
    }
    return m_theme.tokens().muted;
}

// Starts from the subtitle at each call, so repeated updates never pile up. "Searches online" with
// a medium "about 2 min" and the footnote "Free" becomes "Searches online. Medium wait, about 2
// min, Free".
void MetadataFixLookupSourceCard::refreshAccessibility()
{
    QStringList value;
    if (m_estimate)
        value.append(estimateAccessibilityLabel());
    if (m_footnote)
        value.append(*m_footnote);
    // The subtitle is a sentence of its own, most often with its full stop already.
    QString description = m_subtitle;
    if (!value.isEmpty()) {
        if (!description.isEmpty() && !description.endsWith(u'.'))
            description += u'.';
        description += (description.isEmpty() ? QString() : QStringLiteral(" ")) + value.join(QStringLiteral(", "));
    }
    setAccessibleDescription(description);
    setCheckable(true);
    setChecked(m_selected);
}

int MetadataFixLookupSourceCard::textWidth(int width) const
{
    // What is left beside the padding, tile, gaps and mark, which take 124 pixels together: a card
    // 300 wide has 176 for text. Below 164 the floor of 40 holds, so wrapping never gets a zero or
    // negative width.
    return qMax(40, width - 2 * kPadding - kTile - 2 * kSpacing - kMark);
}

int MetadataFixLookupSourceCard::heightForWidth(int width) const
{
    const QFontMetrics headline(scaled(font(), 1.05, QFont::DemiBold));
    const QFontMetrics body(font());
    const QFontMetrics caption(scaled(font(), 0.85));
    const int subtitle = body.boundingRect(QRect(0, 0, textWidth(width), 1000), Qt::TextWordWrap, m_subtitle).height();
    // Both caption lines are counted even when estimate and footnote are absent, so the card keeps
    // its height as they come and go. A text column shorter than the tile is raised to the tile's
    // 44 pixels.
    const int text = headline.height() + 4 + subtitle + 4 + caption.height() + 4 + caption.height();
    return 2 * kPadding + qMax(kTile, text);
}

QSize MetadataFixLookupSourceCard::sizeHint() const
{
    return {300, heightForWidth(300)};
}

// Repeats the vertical steps of paintEvent() down to the estimate line. The area spans the full
// text width, so the status dot and the blank space after the text also show the help.
QRect MetadataFixLookupSourceCard::estimateRect() const
{
    const QFontMetrics headline(scaled(font(), 1.05, QFont::DemiBold));
    const QFontMetrics body(font());
    const QFontMetrics caption(scaled(font(), 0.85));
    const int x = kPadding + kTile + kSpacing;
    const int subtitle = body.boundingRect(QRect(0, 0, textWidth(width()), 1000), Qt::TextWordWrap, m_subtitle).height();
    const int y = kPadding + headline.height() + 4 + subtitle + 4;
    return {x, y, textWidth(width()), caption.height()};
}

bool MetadataFixLookupSourceCard::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (m_estimate && estimateRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), m_estimateHelp, this, estimateRect());
        else
            QToolTip::hideText();
        // Handled in either case, so the base class never shows a tooltip of its own.
        return true;
    }
    // The border depends on whether the pointer is over the card, so entering and leaving need a
    // repaint; the event still goes on to the base class.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void MetadataFixLookupSourceCard::paintEvent(QPaintEvent*)
{
    const ThemeTokens& tokens = m_theme.tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Faded when disabled, as the style fades other controls: a disabled card must not read as a choice.
    painter.setOpacity(enabledOpacity(*this));
    // Inset by one pixel so that the selected border, 2 wide and centred on the edge, is not
    // clipped.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.surface);
    painter.drawRoundedRect(card, 12, 12);
    // Selection wins over hover, so a selected card looks the same under the pointer.
    QPen border;
    if (m_selected)
        border = QPen(withOpacity(tokens.accent, 0.75), 2);
    else if (underMouse())
        border = QPen(withOpacity(tokens.accent, 0.40), 1);
    else
        border = QPen(withOpacity(tokens.border, 0.50), 1);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card, 12, 12);
    // Drawn inside the border, so keyboard focus remains visible on a selected card too.
    if (hasFocus()) {
        painter.setPen(QPen(withOpacity(tokens.accent, 0.9), 1, Qt::DashLine));
        painter.drawRoundedRect(card.adjusted(3, 3, -3, -3), 10, 10);
    }

    const QRect tile(kPadding, kPadding, kTile, kTile);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_selected ? withOpacity(tokens.accent, 0.14) : tokens.accentSelectionBackground);
    painter.drawRoundedRect(QRectF(tile), 11, 11);
    const int iconSide = 22;
    const qreal dpr = devicePixelRatioF();
    // QRect::center() rounds down for even sizes. The tile covers 16 to 59, its centre reads 37,
    // and 37 - 11 + 1 = 27 leaves 11 pixels on both sides of the icon.
    painter.drawPixmap(tile.center().x() - iconSide / 2 + 1, tile.center().y() - iconSide / 2 + 1,
                       ThemeAssets::symbolPixmap(m_systemImage, iconSide, m_selected ? tokens.accent : tokens.muted, dpr));

    const QFont headline = scaled(font(), 1.05, QFont::DemiBold);
    const QFont caption = scaled(font(), 0.85);
    const int x = kPadding + kTile + kSpacing;
    const int w = textWidth(width());
    int y = kPadding;
    painter.setFont(headline);
    painter.setPen(tokens.foreground);
    painter.drawText(QRect(x, y, w, QFontMetrics(headline).height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    y += QFontMetrics(headline).height() + 4;
    painter.setFont(font());
    painter.setPen(tokens.muted);
    const QRect subtitle = QFontMetrics(font()).boundingRect(QRect(x, y, w, 1000), Qt::TextWordWrap, m_subtitle);
    painter.drawText(QRect(x, y, w, subtitle.height()), Qt::TextWordWrap | Qt::AlignLeft, m_subtitle);
    y += subtitle.height() + 4;
    painter.setFont(caption);
    const int lineHeight = QFontMetrics(caption).height();
    if (m_estimate) {
        int textX = x;
        if (m_status) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(timingStatusColor(*m_status));
            painter.drawEllipse(QRectF(x, y + (lineHeight - 7) / 2.0, 7, 7));
            // Moves the text past the 7 pixel dot and a gap of 6; the width below shrinks by the
            // same 13, so the right edge stays put.
            textX += 7 + 6;
        }
        painter.setPen(tokens.muted);
        painter.drawText(QRect(textX, y, w - (textX - x), lineHeight), Qt::AlignLeft | Qt::AlignVCenter, *m_estimate);
    }
    // Advances even without an estimate, so the footnote keeps its place.
    y += lineHeight + 4;
    if (m_footnote) {
        painter.setPen(tokens.muted);
        painter.drawText(QRect(x, y, w, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, *m_footnote);
    }

    const QString mark = m_selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle");
    const QColor markColor = m_selected ? tokens.accent : withOpacity(tokens.muted, 0.6);
    // Placed from the right edge: at width 300 the mark starts at 264, 14 pixels after the text
    // column ends at 250.
    painter.drawPixmap(width() - kPadding - kMark, 10 + 1, ThemeAssets::symbolPixmap(mark, kMark, markColor, dpr));
}

} // namespace kavro
