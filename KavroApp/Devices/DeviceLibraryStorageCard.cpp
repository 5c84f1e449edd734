/*
 * Draws a card with a header, a usage area and a footer, and turns the user's choice of a limit
 * into calls of one callback. Figures come in through setValues() and colours through setTokens();
 * both store what they get and run refresh(), which rewrites the labels and picks the capped or
 * the uncapped variant. The values struct does the arithmetic, so the labels and the bar work from
 * the same numbers. A chosen limit goes out through the callback alone: the card keeps showing the
 * old cap until setValues() is called again. The dividers and the bar read the card's members as
 * they paint.
 */
#include "KavroApp/Devices/DeviceLibraryStorageCard.h"

#include <cmath>
#include <QStyle>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Support/ByteCountText.h"

namespace kavro {

namespace {

// The standard orange of the platform's palettes.
const QColor kStorageCardOrange(255, 149, 0);

// The label is owned by its parent. Plain text is fixed here so that a string with angle brackets
// is shown as written instead of being detected as rich text; the one label that needs markup
// switches the format back itself.
QLabel* storageCardLabel(QWidget* parent, TextStyle style, std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* made = new QLabel(parent);
    made->setTextFormat(Qt::PlainText);
    made->setFont(ThemeStyles::font(style, weight));
    return made;
}

// The large font shared by the usage and the assigned figure, so both variants of the card show
// their main number alike.
QFont storageCardFigureFont()
{
    QFont font = ThemeStyles::font(28, QFont::DemiBold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// A hairline divider at 35 %, painted by the card.
class StorageCardDivider final : public QWidget {
public:
    // Takes the address of the card's tokens, not a copy. setTokens() assigns into that same
    // object, so a divider paints in the new border colour without being told of the change.
    explicit StorageCardDivider(const ThemeTokens* tokens, QWidget* parent) : QWidget(parent), m_tokens(tokens) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), withOpacity(m_tokens->border, 0.35)); }

private:
    // Not owned; points at the card's m_tokens, which has to stay in place for as long as the
    // divider paints.
    const ThemeTokens* m_tokens;
};

// Changes only the text colour and leaves the label's other palette roles alone. The palette is
// copied, altered and set back because palette() hands out a const reference.
void storageCardInk(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// A report of 0 bytes counts as no report, because reportsUsage() asks for at least 1. With 0
// reported and 5 GB assigned this gives 5 GB. The optional is dereferenced only after that check.
qint64 DeviceLibraryStorageCardValues::shownUsage() const { return reportsUsage() ? *usedOnDeviceBytes : assignedBytes; }

double DeviceLibraryStorageCardValues::share() const
{
    // Also keeps the division below from a missing or zero cap, since isCapped() needs a cap of at
    // least 1 byte.
    if (!isCapped())
        return 0;
    return double(shownUsage()) / double(*effectiveMaxBytes) * 100.0;
}

// Clamped for drawing and for the badge, while share() stays unclamped. With 80 GB used of a 64 GB
// cap, share() is 125 and this is 100, so the fill ends at the track's edge.
double DeviceLibraryStorageCardValues::barPercent() const { return isCapped() ? std::min(share(), 100.0) : 0.0; }

// Rounds for display only; the orange threshold works on the unrounded share. At 90.4 % the badge
// reads 90% and the bar is already orange, while at exactly 90 % it still has the accent colour.
qint64 DeviceLibraryStorageCardValues::wholePercent() const { return std::llround(barPercent()); }

// Stops at zero when the usage is over the cap: 80 GB used of 64 GB gives 0, not -16 GB. An
// uncapped card also gets 0, which here means that there is no figure to show, not that the device
// is full.
qint64 DeviceLibraryStorageCardValues::freeBytes() const
{
    return isCapped() ? std::max<qint64>(0, *effectiveMaxBytes - shownUsage()) : 0;
}

// Uses the same test as shownUsage(), so the subtitle names the source of the figure that is
// shown.
QString DeviceLibraryStorageCardValues::subtitle() const
{
    return reportsUsage() ? QStringLiteral("On device (last Sync)") : QStringLiteral("Assigned on this computer");
}

std::optional<QString> DeviceLibraryStorageCardValues::assignedOnMacLine() const
{
    // Equal amounts give no line either. With 3 GB reported and 5 GB assigned the line appears;
    // with 5 GB reported it does not. The order of the test matters, as the right side
    // dereferences the optional that reportsUsage() has checked.
    if (!reportsUsage() || *usedOnDeviceBytes >= assignedBytes)
        return std::nullopt;
    return ByteCountText::file(assignedBytes) + QStringLiteral(" assigned on this computer");
}

// The track at 35 % of the border and the fill, orange above 90 %, as wide as the bar percent.
class DeviceLibraryStorageCard::UsageBar final : public QWidget {
public:
    // Keeps a reference to the card and takes the values and tokens from it at each paint, so
    // nothing has to be pushed into the bar; refresh() only asks it to repaint.
    UsageBar(const DeviceLibraryStorageCard& card, QWidget* parent) : QWidget(parent), m_card(card) { setFixedHeight(8); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QRectF track(rect());
        painter.setBrush(withOpacity(m_card.m_tokens.border, 0.35));
        painter.drawRoundedRect(track, 4, 4);
        // A track 200 wide at 45 % gets a fill 90 wide. The lower bound turns a negative result
        // into 0, which leaves just the empty track.
        const double width = std::max(0.0, track.width() * m_card.m_values.barPercent() / 100.0);
        if (width <= 0)
            return;
        painter.setBrush(m_card.m_values.isNearCap() ? kStorageCardOrange : m_card.m_tokens.accent);
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(width, track.height())), 4, 4);
    }

private:
    // The card is reached through its private members, which a nested class may use. It is the
    // bar's ancestor and owns it.
    const DeviceLibraryStorageCard& m_card;
};

// Builds the whole widget tree once; later changes only set texts, colours and visibility. The
// callback is invoked without a test for emptiness, so a callable one has to be passed. An empty
// optional given to it means no limit, a number means that many gigabytes.
DeviceLibraryStorageCard::DeviceLibraryStorageCard(std::function<void(std::optional<double>)> onSetMaxGB, QWidget* parent)
    : QFrame(parent), m_onSetMaxGB(std::move(onSetMaxGB))
{
    setObjectName(QStringLiteral("deviceLibraryStorageCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header: the drive tile, the titles and, when capped, the percent badge.
    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 16, 14);
    headerRow->setSpacing(12);
    m_icon = new QLabel(header);
    m_icon->setFixedSize(36, 36);
    m_icon->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(m_icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = storageCardLabel(header, TextStyle::Body, QFont::DemiBold);
    m_title->setText(QStringLiteral("Storage"));
    m_subtitle = storageCardLabel(header, TextStyle::Caption);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    m_badge = storageCardLabel(header, TextStyle::Caption, QFont::Medium);
    m_badge->setObjectName(QStringLiteral("storagePercentBadge"));
    m_badge->setContentsMargins(10, 4, 10, 4);
    headerRow->addWidget(m_badge);
    column->addWidget(header);
    // The divider gets the address of m_tokens before any theme has been set; it reads the tokens
    // only when it paints.
    column->addWidget(new StorageCardDivider(&m_tokens, this));

    // Content: the capped or the not-capped variant.
    auto* content = new QWidget(this);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, 16, 16, 16);
    contentColumn->setSpacing(16);
    // Both variants are built here and live side by side in the content column. refresh() shows
    // one and hides the other, and a hidden widget takes no room in the layout.
    m_capped = new QWidget(content);
    auto* cappedColumn = new QVBoxLayout(m_capped);
    cappedColumn->setContentsMargins(0, 0, 0, 0);
    cappedColumn->setSpacing(8);
    auto* usageRow = new QHBoxLayout;
    usageRow->setSpacing(6);
    m_usage = storageCardLabel(m_capped, TextStyle::Body);
    m_usage->setFont(storageCardFigureFont());
    m_ofCap = storageCardLabel(m_capped, TextStyle::Subheadline);
    m_ofCap->setWordWrap(true);
    // Baseline alignment lets the large figure and the smaller words beside it stand on one line
    // of text despite their different font sizes.
    usageRow->addWidget(m_usage, 0, Qt::AlignBaseline);
    usageRow->addWidget(m_ofCap, 1, Qt::AlignBaseline);
    cappedColumn->addLayout(usageRow);
    m_bar = new UsageBar(*this, m_capped);
    cappedColumn->addWidget(m_bar);
    m_free = storageCardLabel(m_capped, TextStyle::Subheadline);
    // One label carries two colours, the figure in the foreground colour and the word after it
    // muted, which takes markup. The text set in refresh() therefore has to be escaped.
    m_free->setTextFormat(Qt::RichText);
    cappedColumn->addWidget(m_free);
    m_assignedOnMac = storageCardLabel(m_capped, TextStyle::Caption);
    cappedColumn->addWidget(m_assignedOnMac);
    contentColumn->addWidget(m_capped);
    m_notCapped = new QWidget(content);
    auto* notCappedColumn = new QVBoxLayout(m_notCapped);
    notCappedColumn->setContentsMargins(0, 0, 0, 0);
    notCappedColumn->setSpacing(6);
    auto* assignedRow = new QHBoxLayout;
    assignedRow->setSpacing(6);
    m_assigned = storageCardLabel(m_notCapped, TextStyle::Body);
    m_assigned->setFont(storageCardFigureFont());
    auto* assignedWord = storageCardLabel(m_notCapped, TextStyle::Subheadline);
    // This label has no member; refresh() finds it by this name to colour it. The name here and
    // the one looked up there have to stay the same, as the result is used without a null check.
    assignedWord->setObjectName(QStringLiteral("storageAssignedWord"));
    assignedWord->setText(QStringLiteral("assigned"));
    assignedRow->addWidget(m_assigned, 0, Qt::AlignBaseline);
    assignedRow->addWidget(assignedWord, 1, Qt::AlignBaseline);
    notCappedColumn->addLayout(assignedRow);
    m_caption = storageCardLabel(m_notCapped, TextStyle::Caption);
    m_caption->setWordWrap(true);
    m_caption->setText(QStringLiteral("Storage limit comes from the phone\u2019s free space after the first Sync."));
    notCappedColumn->addWidget(m_caption);
    contentColumn->addWidget(m_notCapped);
    column->addWidget(content);
    column->addWidget(new StorageCardDivider(&m_tokens, this));

    // Footer: the cap, "Clear" and the "Set Limit" menu.
    auto* footer = new QWidget(this);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(16, 12, 16, 12);
    footerRow->setSpacing(10);
    auto* footerTexts = new QVBoxLayout;
    footerTexts->setSpacing(2);
    m_footerTitle = storageCardLabel(footer, TextStyle::Caption, QFont::Medium);
    m_footerDetail = storageCardLabel(footer, TextStyle::Caption2);
    m_footerDetail->setWordWrap(true);
    footerTexts->addWidget(m_footerTitle);
    footerTexts->addWidget(m_footerDetail);
    footerRow->addLayout(footerTexts, 1);
    m_clear = new QPushButton(QStringLiteral("Clear"), footer);
    m_clear->setFlat(true);
    m_clear->setFont(ThemeStyles::font(TextStyle::Caption));
    m_clear->setCursor(Qt::PointingHandCursor);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_onSetMaxGB(std::nullopt); });
    footerRow->addWidget(m_clear);
    m_menuButton = new QToolButton(footer);
    m_menuButton->setText(QStringLiteral("Set Limit"));
    m_menuButton->setAccessibleName(QStringLiteral("Set Limit"));
    m_menuButton->setFont(ThemeStyles::font(TextStyle::Caption, QFont::Medium));
    m_menuButton->setAutoRaise(true);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setCursor(Qt::PointingHandCursor);
    // Parented to the button because QToolButton::setMenu() does not take ownership of the menu.
    auto* menu = new QMenu(m_menuButton);
    menu->addAction(QStringLiteral("No limit"), this, [this] { m_onSetMaxGB(std::nullopt); });
    menu->addSeparator();
    // Each action captures its preset by value, since the loop variable is gone by the time an
    // action is triggered.
    for (int preset : presetsGB)
        menu->addAction(QString::number(preset) + QStringLiteral(" GB"), this, [this, preset] { m_onSetMaxGB(double(preset)); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Custom\u2026"), this, [this] { openCustomLimit(); });
    // The menu, the text and the font are set before the width is fixed below, because the size
    // hint measured there depends on them.
    m_menuButton->setMenu(menu);
    // The style draws the menu's arrow in the button's trailing corner over its text: room for it on
    // both sides keeps the centred title clear of it.
    m_menuButton->setFixedWidth(m_menuButton->sizeHint().width()
                                + 2 * m_menuButton->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, m_menuButton));
    footerRow->addWidget(m_menuButton);
    column->addWidget(footer);

    // The custom-limit popover, opening below the menu.
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("deviceLibraryCustomLimitPopover"));
    m_popover->setFixedWidth(228);
    auto* popoverColumn = new QVBoxLayout(m_popover);
    popoverColumn->setContentsMargins(16, 16, 16, 16);
    popoverColumn->setSpacing(12);
    auto* popoverTitle = storageCardLabel(m_popover, TextStyle::Headline);
    popoverTitle->setText(QStringLiteral("Custom limit"));
    popoverColumn->addWidget(popoverTitle);
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(8);
    m_field = new QLineEdit(m_popover);
    m_field->setAccessibleName(QStringLiteral("GB"));
    m_field->setFixedWidth(72);
    fieldRow->addWidget(m_field);
    auto* unit = storageCardLabel(m_popover, TextStyle::Subheadline);
    unit->setText(QStringLiteral("GB"));
    fieldRow->addWidget(unit);
    fieldRow->addStretch(1);
    popoverColumn->addLayout(fieldRow);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_popover);
    // Hides the popover and calls nothing else, so the limit stays as it was. The typed text is
    // overwritten at the next opening.
    connect(cancel, &QPushButton::clicked, m_popover, &QWidget::hide);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_apply = new QPushButton(QStringLiteral("Apply"), m_popover);
    m_apply->setDefault(true);
    connect(m_apply, &QPushButton::clicked, this, &DeviceLibraryStorageCard::applyCustomLimit);
    buttons->addWidget(m_apply);
    popoverColumn->addLayout(buttons);
    // Return applies; Escape closes the popup of itself.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        // The popover is a plain QFrame, where a default button does not get Return as it would in
        // a QDialog, so the field's signal is wired by hand. It does not go through the button,
        // hence the test that Apply is enabled.
        if (m_apply->isEnabled())
            applyCustomLimit();
    });
    // Apply follows the text at each change: "12" enables it, an empty field or "abc" disables it.
    connect(m_field, &QLineEdit::textChanged, this, [this] { m_apply->setEnabled(customLimitGB().has_value()); });

    // Has to come last, because refresh() uses the labels, the bar and the buttons made above. It
    // brings the card into its uncapped, no-limit state before the owner supplies figures.
    setValues({}, std::nullopt);
}

QString DeviceLibraryStorageCard::formatLimitGB(double gigabytes)
{
    const double rounded = std::round(gigabytes); // halves away from zero
    // A value this close to a whole number is written without a digit, as one fraction digit would
    // round it to ".0" anyway. 31.97 is 0.03 from 32 and gives "32"; 31.94 is 0.06 away and gives
    // "31.9". QString::number() ignores the user's locale, so the point is the same everywhere.
    if (std::abs(rounded - gigabytes) < 0.05)
        return QString::number(rounded, 'f', 0);
    return QString::number(gigabytes, 'f', 1);
}

// The small case converts with decimal gigabytes: 0.000335 times 1e9 is 335000 bytes, which goes
// to the byte formatter. From 0.95 on the text is in whole or tenth gigabytes, so 0.97 reads "1 GB
// limit".
QString DeviceLibraryStorageCard::limitText(double gigabytes)
{
    // Below a gigabyte in the unit the figures beside it use: a 335 KB cap is not "0 GB".
    if (gigabytes < 0.95)
        return ByteCountText::file(std::llround(gigabytes * 1e9)) + QStringLiteral(" limit");
    return formatLimitGB(gigabytes) + QStringLiteral(" GB limit");
}

// The two arguments drive different parts of the card. The bar and the badge follow the effective
// cap inside the values, the footer follows the user's own cap. With an effective cap and no user
// cap the card shows a bar above a footer that reads "No limit".
void DeviceLibraryStorageCard::setValues(const DeviceLibraryStorageCardValues& values, std::optional<double> currentMaxGB)
{
    m_values = values;
    m_currentMaxGB = currentMaxGB;
    refresh();
}

void DeviceLibraryStorageCard::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    refresh();
}

void DeviceLibraryStorageCard::refresh()
{
    const bool capped = m_values.isCapped();
    // The symbol's colour is baked into the pixmap, so it is rendered again at each refresh to
    // follow the tokens, and at the screen's pixel ratio to stay sharp.
    m_icon->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("internaldrive"), 18, m_tokens.foreground, devicePixelRatioF()));
    for (QLabel* primary : {m_title, m_usage, m_assigned, m_footerTitle, m_badge})
        storageCardInk(primary, m_tokens.foreground);
    for (QLabel* secondary : {m_subtitle, m_ofCap, m_assignedOnMac, m_caption, m_footerDetail,
                              findChild<QLabel*>(QStringLiteral("storageAssignedWord"))})
        storageCardInk(secondary, m_tokens.muted);
    m_subtitle->setText(m_values.subtitle());
    m_badge->setVisible(capped);
    m_capped->setVisible(capped);
    m_notCapped->setVisible(!capped);
    // Only the labels of the visible variant get new text. The hidden ones keep what they had, so
    // usageLabel() and badgeLabel() mean something only while the values are capped.
    if (capped) {
        m_badge->setText(QString::number(m_values.wholePercent()) + u'%');
        m_usage->setText(ByteCountText::file(m_values.shownUsage()));
        m_ofCap->setText(QStringLiteral("of ") + ByteCountText::file(*m_values.effectiveMaxBytes) + QStringLiteral(" used"));
        // The three-argument form of arg() fills the places in one pass, so a percent sign inside
        // an inserted value is not taken for another place marker.
        m_free->setText(QStringLiteral("<span style=\"font-weight:500; color:%1\">%2</span><span style=\"color:%3\"> free</span>")
                            .arg(m_tokens.foreground.name(), ByteCountText::file(m_values.freeBytes()).toHtmlEscaped(),
                                 m_tokens.muted.name()));
        const QString percent = QString::number(m_values.wholePercent()) + QStringLiteral(" percent of storage used");
        m_capped->setAccessibleName(percent);
        m_bar->setAccessibleName(percent);
        const std::optional<QString> onMac = m_values.assignedOnMacLine();
        m_assignedOnMac->setVisible(onMac.has_value());
        m_assignedOnMac->setText(onMac.value_or(QString()));
        // The bar holds no copy of the values, so nothing else tells it that they changed.
        m_bar->update();
    } else {
        m_assigned->setText(ByteCountText::file(m_values.assignedBytes));
    }
    if (m_currentMaxGB) {
        m_footerTitle->setText(limitText(*m_currentMaxGB));
        m_footerDetail->setText(QStringLiteral("Sync stops when this device reaches the cap"));
    } else {
        m_footerTitle->setText(QStringLiteral("No limit"));
        m_footerDetail->setText(QStringLiteral("Uses the phone\u2019s free space after Sync"));
    }
    // Clear is offered only when the user has set a cap; an effective cap alone does not bring it
    // up.
    m_clear->setVisible(m_currentMaxGB.has_value());
    // The card paints its own background, the icon tile and the badge's capsule from the tokens,
    // and new label texts alone do not repaint those.
    update();
}

// Starts afresh from the current cap at each call, so text left from a cancelled edit does not
// come back.
void DeviceLibraryStorageCard::openCustomLimit()
{
    const double start = m_currentMaxGB.value_or(kDefaultCustomLimitGB);
    // Zero or one fraction digit, in the user's locale.
    const bool whole = std::abs(start - std::round(start)) < 0.05;
    // Written with the same locale that customLimitGB() reads with. Under a locale with a decimal
    // comma 12.5 becomes "12,5", which parses back to 12.5.
    m_field->setText(QLocale().toString(start, 'f', whole ? 0 : 1));
    // Set directly because textChanged is not emitted when the field already holds this very text.
    m_apply->setEnabled(customLimitGB().has_value());
    m_popover->adjustSize();
    // Aligns the right edges and leaves a gap of 4 below the button. With a button 100 wide and
    // the popover 228 wide, x is -128 from the button's left edge. The popover is a window of its
    // own, so it is placed in global coordinates.
    const QPoint below = m_menuButton->mapToGlobal(QPoint(m_menuButton->width() - m_popover->width(), m_menuButton->height() + 4));
    m_popover->move(below);
    m_popover->show();
    m_field->setFocus();
    m_field->selectAll();
}

bool DeviceLibraryStorageCard::showsCustomLimitPopover() const { return m_popover->isVisible(); }

std::optional<double> DeviceLibraryStorageCard::customLimitGB() const
{
    bool ok = false;
    // Surrounding blanks are dropped first. An empty field fails to parse, which is how Apply gets
    // disabled for it.
    const double value = QLocale().toDouble(m_field->text().trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

void DeviceLibraryStorageCard::applyCustomLimit()
{
    const std::optional<double> value = customLimitGB();
    if (!value)
        return;
    // Closed before the callback runs, so code reached from it already finds
    // showsCustomLimitPopover() false.
    m_popover->hide();
    m_onSetMaxGB(*value);
}

void DeviceLibraryStorageCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset of half a pixel puts the middle of the one-pixel border on pixel centres; on the
    // bare rectangle half of the stroke would fall outside the widget and be cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    painter.fillPath(shape, withOpacity(m_tokens.surface, 0.92));
    painter.setPen(QPen(withOpacity(m_tokens.border, 0.55), 1));
    painter.drawPath(shape);
    // The icon tile and the badge's capsule, behind their labels.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(m_tokens.background, 0.65));
    // The icon's geometry is relative to the header, so the header's position is added to get card
    // coordinates. This holds because the header is a direct child of the card; one more level of
    // nesting would need a further offset.
    painter.drawRoundedRect(QRectF(m_icon->geometry().translated(m_icon->parentWidget()->pos())), 8, 8);
    // A hidden badge still has a geometry, and without this test an empty capsule would be painted
    // for an uncapped card.
    if (m_badge->isVisible()) {
        const QRectF badge(m_badge->geometry().translated(m_badge->parentWidget()->pos()));
        painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    }
}

} // namespace kavro
