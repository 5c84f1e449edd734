/*
 * Turns plain values into what a shelf tile or row shows, paints the hover button and the
 * selection badge, and builds the bulk selection bar. The free functions keep no state: the result
 * depends on the arguments, and both painting functions save and restore the painter so the
 * caller's pen, brush and opacity survive. The bar reports clicks through two callbacks and
 * changes nothing itself. Its label and the enabled state of Remove follow only from setSelection,
 * so the owner has to call that again after each change of selection.
 */
#include "KavroApp/Devices/DeviceLibraryShelfWidgets.h"

#include <cmath>
#include <limits>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

// The limits take over below about 133 and above about 190 points: a 160-point tile gives 33.6, a
// 100-point tile 28 and a 240-point tile 40.
double DeviceLibraryAlbumTile::playButtonDiameter(double tileSize) { return std::min(40.0, std::max(28.0, tileSize * 0.21)); }

QString DeviceLibraryTrackRow::formatDuration(double seconds)
{
    // Beyond what a whole count of seconds holds there is nothing a row can show.
    if (!std::isfinite(seconds) || std::abs(seconds) > double(std::numeric_limits<qint32>::max()))
        return QStringLiteral("\u2013:\u2013\u2013");
    // Rounding comes before the split, so 59.6 becomes 60 and reads "1:00", never "0:60". Minutes
    // are not carried into hours: 3725 reads "62:05".
    const qint64 whole = std::max<qint64>(0, std::llround(seconds)); // llround: halves away from zero
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QColor DeviceLibraryTrackRow::rowBackground(bool isSelected, bool isHovered, const ThemeTokens& theme)
{
    // Selection is tested first, so hovering a selected row leaves its fill unchanged.
    if (isSelected)
        return withOpacity(theme.accent, 0.12);
    if (isHovered)
        return withOpacity(theme.border, 0.25);
    return Qt::transparent;
}

QString DeviceLibraryTrackRow::secondLine(const QString& artist, const QString& album)
{
    return artist + QStringLiteral(" \u00b7 ") + album;
}

void DeviceLibraryRemoveButton::paint(QPainter& painter, const QRectF& rect, double opacity)
{
    if (opacity <= 0)
        return;
    painter.save();
    // Multiplied into the painter's current opacity, so a fade already set by the caller still
    // applies.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the centre of rect matters; the circle keeps its fixed diameter whatever the size of
    // rect.
    const QRectF circle(rect.center() - QPointF(kDiameter / 2, kDiameter / 2), QSizeF(kDiameter, kDiameter));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.62f));
    painter.drawEllipse(circle);
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.18f), 1));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width, which keeps the 1-point line inside the dark circle.
    painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int side = 12;
    painter.drawPixmap(QRectF(circle.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)).toRect(),
                       ThemeAssets::symbolPixmap(QStringLiteral("trash"), side, Qt::white, dpr));
    painter.restore();
}

// Tests the painted circle, not its square: with a radius of 14 the limit is 196, so an offset of
// (14, 0) hits and (10, 10), at 200, misses. Opacity plays no part, so the caller decides whether
// a hidden button can be hit.
bool DeviceLibraryRemoveButton::hitTest(const QRectF& rect, const QPointF& point)
{
    const QPointF d = point - rect.center();
    return d.x() * d.x() + d.y() * d.y() <= kDiameter * kDiameter / 4;
}

void paintDeviceLibrarySelectionBadge(QPainter& painter, const QRectF& rect, bool isSelected, const ThemeTokens& theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    const QRectF disc(rect.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The shadow: black at 25 %, 1 point down, softened by two wider rings.
    painter.setPen(Qt::NoPen);
    // The wider, fainter ring goes first and the two overlap, darkening towards the disc. They
    // reach 2 points past its sides and 3 below, so the area repainted must be larger than rect.
    for (int i = 2; i >= 1; --i) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.25f / float(i + 1)));
        painter.drawEllipse(disc.translated(0, 1).adjusted(-i, -i, i, i));
    }
    // The white disc lies under the symbol and shows through its transparent parts; the 2-point
    // inset keeps white from fringing the edge.
    if (isSelected) {
        painter.setBrush(Qt::white);
        painter.drawEllipse(disc.adjusted(2, 2, -2, -2));
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        painter.drawPixmap(disc.toRect(), ThemeAssets::symbolPixmap(QStringLiteral("checkmark.circle.fill"), int(side),
                                                                     theme.accent, dpr));
    } else {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.45f));
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.92f), 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-point pen centred 2 points in covers 1 to 3 points from the edge, so the ring ends
        // flush with the dark wash.
        painter.drawEllipse(disc.adjusted(2, 2, -2, -2));
    }
    painter.restore();
}

QString DeviceLibraryShelfSelection::hint(qsizetype count)
{
    if (count == 0)
        return QStringLiteral("Click items to select");
    return QString::number(count) + QStringLiteral(" selected");
}

QString DeviceLibraryBulkSelectionBar::selectionLabel(qsizetype count, const QString& itemNoun)
{
    if (count == 1)
        return QStringLiteral("1 ") + itemNoun + QStringLiteral(" selected");
    if (count == 0)
        return QStringLiteral("No ") + itemNoun + QStringLiteral("s selected");
    return QString::number(count) + u' ' + itemNoun + QStringLiteral("s selected");
}

DeviceLibraryBulkSelectionBar::DeviceLibraryBulkSelectionBar(std::function<void()> onRemove, std::function<void()> onDone,
                                                             QWidget* parent)
    : FloatingSelectionBar(parent),
      m_onRemove(std::move(onRemove)),
      m_onDone(std::move(onDone)),
      m_label(new QLabel(this)),
      m_remove(new BrowseToolbarDestructiveButton(QStringLiteral("Remove"), QStringLiteral("trash"), this)),
      m_done(new QPushButton(QStringLiteral("Done"), this))
{
    setObjectName(QStringLiteral("deviceLibraryBulkSelectionBar"));
    setAccessibleName(QStringLiteral("Selection"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    m_label->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::DemiBold));
    // Keeps the buttons from shifting while short labels change.
    m_label->setMinimumWidth(120);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(1, 20);
    row->addWidget(divider);
    m_remove->setFocusPolicy(Qt::NoFocus);
    // Either callback may be empty, in which case the click does nothing.
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (m_onRemove)
            m_onRemove();
    });
    row->addWidget(m_remove);
    m_done->setFocusPolicy(Qt::NoFocus);
    // A button shortcut works across the window without focus, so Escape reaches Done even though
    // the button refuses focus.
    m_done->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    row->addWidget(m_done);

    // Runs last because it needs the label, the button and the layout; the bar starts with Remove
    // disabled.
    setSelection(0, QStringLiteral("album"));
}

void DeviceLibraryBulkSelectionBar::setSelection(qsizetype count, const QString& itemNoun)
{
    m_label->setText(selectionLabel(count, itemNoun));
    m_label->setAccessibleName(m_label->text());
    m_remove->setEnabled(count != 0);
    m_remove->setToolTip(count == 0 ? QStringLiteral("Select items to remove") : QStringLiteral("Remove selected from device"));
    // The label's width varies with the count and noun, so the bar is resized to its new content.
    adjustSize();
    applyProgress();
}

void DeviceLibraryBulkSelectionBar::setTokens(const ThemeTokens& tokens)
{
    setSurfaceTokens(tokens);
    m_remove->setTokens(tokens);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(palette);
    update();
}

} // namespace kavro
