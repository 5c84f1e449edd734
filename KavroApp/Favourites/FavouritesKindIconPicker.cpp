/*
 * Builds and paints the two-button kind switch and turns clicks into selection requests. A click
 * changes nothing on screen by itself: the handler only emits the kind's text, and the owner has
 * to hand the accepted text back through setSelectionRaw before the highlight moves. The buttons
 * therefore follow the text the owner last set, not the last press.
 */
#include "KavroApp/Favourites/FavouritesKindIconPicker.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kavro {

FavouritesKindButton::FavouritesKindButton(FavouritesBrowseKind kind, const QString& systemName,
                                           const QString& accessibilityLabel, QWidget* parent)
    : QAbstractButton(parent), m_kind(kind), m_systemName(systemName)
{
    setObjectName(QStringLiteral("favouritesKind-") + toText(kind));
    setCheckable(true);
    setFixedSize(kSide, kSide);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibilityLabel);
    setToolTip(accessibilityLabel);
    pointerHandContinuousHover(this);
}

void FavouritesKindButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

bool FavouritesKindButton::hitButton(const QPoint& pos) const
{
    // Compares squared distances from the centre, so the square's corners miss: (2, 2) is 12 off
    // on both axes, and 288 exceeds 14 squared, 196.
    const QPointF offset = QPointF(pos) - QRectF(rect()).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= (kSide / 2.0) * (kSide / 2.0);
}

void FavouritesKindButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, kSide, kSide);
    // The fill is always laid out; only its opacity follows the selection.
    painter.setOpacity(isChecked() ? enabledOpacity(*this) : 0.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_tokens.accentSelectionBackground);
    painter.drawEllipse(circle);
    // Has to be set again before the symbol is drawn, which would otherwise vanish on an
    // unselected button, whose fill was drawn at opacity 0.
    painter.setOpacity(enabledOpacity(*this));
    const QColor colour = isChecked() ? m_tokens.foreground : m_tokens.muted;
    const int side = int(kSymbolPointSize) + 2;
    const QPixmap symbol = ThemeAssets::symbolPixmap(m_systemName, side, colour, devicePixelRatioF());
    if (!symbol.isNull())
        painter.drawPixmap(circle.center() - QPointF(side / 2.0, side / 2.0), symbol);
}

FavouritesKindIconPicker::FavouritesKindIconPicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("favouritesKindPicker"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 0, 7, 0);
    row->setSpacing(8);
    m_albums = kindButton(FavouritesBrowseKind::albums, QStringLiteral("square.grid.2x2"), QStringLiteral("Albums"));
    m_songs = kindButton(FavouritesBrowseKind::songs, QStringLiteral("list.bullet"), QStringLiteral("Songs"));
    row->addWidget(m_albums, 0, Qt::AlignVCenter);
    row->addWidget(m_songs, 0, Qt::AlignVCenter);
    // Comes last because it goes through both button pointers, which are not set until the
    // kindButton calls above.
    setSelectionRaw(QString());
}

FavouritesKindButton* FavouritesKindIconPicker::kindButton(FavouritesBrowseKind kind, const QString& systemName,
                                                           const QString& accessibilityLabel)
{
    auto* button = new FavouritesKindButton(kind, systemName, accessibilityLabel, this);
    connect(button, &QAbstractButton::clicked, this, [this, kind] {
        // The comparison happens at click time, so the handler stays right as the selection
        // changes; until the owner answers, a repeated click emits again.
        const QString raw = toText(kind);
        if (raw != m_selectionRaw)
            Q_EMIT selectionPicked(raw);
    });
    return button;
}

void FavouritesKindIconPicker::setSelectionRaw(const QString& raw)
{
    m_selectionRaw = raw;
    for (FavouritesKindButton* button : {m_albums, m_songs})
        button->setChecked(toText(button->kind()) == raw);
}

void FavouritesKindIconPicker::setTokens(const ThemeTokens& tokens)
{
    m_albums->setTokens(tokens);
    m_songs->setTokens(tokens);
}

FavouritesKindButton& FavouritesKindIconPicker::button(FavouritesBrowseKind kind) const
{
    return kind == FavouritesBrowseKind::songs ? *m_songs : *m_albums;
}

} // namespace kavro
