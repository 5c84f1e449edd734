/*
 * Draws one preset as a square of art with a text button below it, and routes clicks to the
 * caller's actions. The kind decides the look, the count line, the menu order and the main action:
 * mood tiles play, the others browse. Art taps and text clicks both go through
 * activateMainAction(), while the hover play button calls onPlay for either kind. Art is painted
 * by a callback into the tile, so it reads the tile's current tokens.
 */
#include "KavroApp/Home/ListeningContextTiles.h"

#include <algorithm>
#include <optional>
#include <cmath>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "KavroApp/Artwork/ArtworkHoverPlayOverlay.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

namespace {

QFont tileFont(const QFont& base, double pixels, QFont::Weight weight)
{
    QFont font = base;
    font.setPixelSize(int(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

// A stable hash of the preset id, so the same preset always gets the same picture.
quint32 stableHash(const QString& text)
{
    // Depends on the text alone, unlike qHash(), whose seed can differ between runs. Unsigned
    // arithmetic wraps on overflow by definition, which the multiplication relies on.
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return hash;
}

} // namespace

// The title (and on mood tiles the count) under the art: a plain button with the pointing hand.
class ListeningContextTileView::TextButton final : public QWidget {
public:
    TextButton(QString title, std::optional<QString> detail, std::function<void()> action, QWidget* parent)
        : QWidget(parent), m_title(std::move(title)), m_detail(std::move(detail)), m_action(std::move(action))
    {
        pointerHandContinuousHover(this);
        // Fixed during construction because the tile reads this height right afterwards to set its
        // own size. Rounding up keeps the last line from being cut.
        setFixedHeight(int(std::ceil(contentHeight())));
    }
    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        update();
    }
    QFont titleFont() const { return tileFont(font(), 13, QFont::DemiBold); }
    QFont detailFont() const { return tileFont(font(), 11, QFont::Normal); }
    double contentHeight() const
    {
        double height = QFontMetricsF(titleFont()).height();
        // The gap of 2 must match the offset used in paintEvent().
        if (m_detail)
            height += 2 + QFontMetricsF(detailFont()).height();
        return height;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetricsF title(titleFont());
        painter.setFont(titleFont());
        painter.setPen(m_tokens.foreground);
        painter.drawText(QRectF(0, 0, width(), title.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         title.elidedText(m_title, Qt::ElideRight, width()));
        if (!m_detail)
            return;
        const QFontMetricsF detail(detailFont());
        painter.setFont(detailFont());
        painter.setPen(m_tokens.muted);
        painter.drawText(QRectF(0, title.height() + 2, width(), detail.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         detail.elidedText(*m_detail, Qt::ElideRight, width()));
    }
    // Accepting stops the press from passing on to the tile behind.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        // Acts on release inside the button, so a user can cancel by dragging off before letting
        // go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
            m_action();
    }

private:
    QString m_title;
    std::optional<QString> m_detail;
    std::function<void()> m_action;
    ThemeTokens m_tokens;
};

double ListeningContextTileView::playButtonDiameter(Kind kind, double artSize) noexcept
{
    if (kind == Kind::mood)
        return std::clamp(artSize * 0.26, 32.0, 40.0);
    return std::clamp(artSize * 0.28, 28.0, 36.0);
}

QString ListeningContextTileView::countText(qint64 matchCount)
{
    return matchCount == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(matchCount);
}

ListeningContextTileView::ListeningContextTileView(Kind kind, ListeningContextPreset preset, qint64 matchCount,
                                                   double tileWidth, double artSize, Actions actions,
                                                   Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_preset(std::move(preset)), m_matchCount(matchCount), m_artSize(artSize),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("listeningContextTile-%1").arg(m_preset.id));
    ArtworkHoverPlayOverlay::Options options;
    options.playButtonDiameter = playButtonDiameter(kind, artSize);
    options.playButtonAlignment = Qt::AlignLeft | Qt::AlignBottom;
    options.showsCornerScrim = true;
    options.animatesPlayOverlay = true;
    // The first callback serves the play button, the second paints the art. Both capture the tile,
    // which owns the overlay as its child.
    m_art = new ArtworkHoverPlayOverlay(
        scheduler, options, [this] { if (m_actions.onPlay) m_actions.onPlay(); },
        [this](QPainter& painter, const QRectF& rect) { paintArt(painter, rect); }, this);
    m_art->setGeometry(0, 0, int(artSize), int(artSize));
    m_art->setOnArtworkTap([this] { activateMainAction(); });

    const bool mood = kind == Kind::mood;
    // Reads the member, since the `preset` parameter has been moved from. A missing detail leaves
    // the button one line tall.
    m_text = new TextButton(m_preset.title, mood ? std::optional(countText(matchCount)) : std::nullopt,
                            [this] { activateMainAction(); }, this);
    m_text->setGeometry(0, int(artSize + artTextSpacing), int(tileWidth), m_text->height());
    // The button's measured height completes the tile, so this has to come after its construction.
    setFixedSize(int(tileWidth), int(artSize + artTextSpacing) + m_text->height());

    if (!mood && !m_actions.onBrowse) {
        // Its main action is browsing, which is not available: shown disabled, not silently inert.
        m_text->setEnabled(false);
        m_text->setToolTip(QStringLiteral("Browsing a mix\u2019s tracks isn\u2019t available yet."));
    }
    setAccessibleName(mood ? QStringLiteral("%1, %2").arg(m_preset.title, countText(matchCount)) : m_preset.title);
    setAccessibleDescription(mood ? QStringLiteral("Shuffle play matching tracks")
                                  : QStringLiteral("Browse matching tracks"));
}

// The tile's main action comes first, matching activateMainAction(). Entries may carry an empty
// action, which contextMenuEvent() turns into a disabled item.
QList<ListeningContextTileView::MenuEntry> ListeningContextTileView::menuEntries() const
{
    const MenuEntry shuffle{QStringLiteral("Shuffle play"), QStringLiteral("shuffle"), m_actions.onPlay};
    const MenuEntry browse{QStringLiteral("Browse tracks\u2026"), QStringLiteral("list.bullet"), m_actions.onBrowse};
    const MenuEntry save{QStringLiteral("Save as smart playlist\u2026"), QStringLiteral("sparkles"), m_actions.onSave};
    return m_kind == Kind::mood ? QList<MenuEntry>{shuffle, browse, save} : QList<MenuEntry>{browse, shuffle, save};
}

QWidget& ListeningContextTileView::textButton() const noexcept
{
    return *m_text;
}

void ListeningContextTileView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_art->setTokens(tokens);
    m_text->setTokens(tokens);
    // The art's painter callback uses m_tokens of this tile, so it needs its own repaint after the
    // assignment above.
    m_art->update();
}

// An empty action makes this do nothing, which covers art taps on a tile that cannot browse.
void ListeningContextTileView::activateMainAction() const
{
    const Action& action = m_kind == Kind::mood ? m_actions.onPlay : m_actions.onBrowse;
    if (action)
        action();
}

void ListeningContextTileView::contextMenuEvent(QContextMenuEvent* event)
{
    // Can live on the stack because exec() blocks until the menu closes.
    QMenu menu(this);
    for (const MenuEntry& entry : menuEntries()) {
        QAction* item = menu.addAction(ThemeAssets::symbolIcon(entry.symbol, m_tokens.foreground), entry.title);
        item->setEnabled(bool(entry.action)); // an action not built yet shows, disabled
        // Copies the action into the handler, as `entry` refers to a list that is gone once the
        // loop ends.
        connect(item, &QAction::triggered, this, [action = entry.action] { if (action) action(); });
    }
    menu.exec(event->globalPos());
}

void ListeningContextTileView::paintArt(QPainter& painter, const QRectF& rect) const
{
    // Paired with restore() below, so the clip, pen and brush do not leak into what the overlay
    // paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, artCornerRadius, artCornerRadius);
    // Intersecting keeps any clip already set on the painter instead of replacing it.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (m_kind == Kind::mood) {
        // Pattern art: two hues picked from the preset id, washed diagonally.
        const quint32 hash = stableHash(m_preset.id);
        const int hue = int(hash % 360);
        QLinearGradient wash(rect.topLeft(), rect.bottomRight());
        wash.setColorAt(0, QColor::fromHsl(hue, 140, 120));
        // The second hue lies 40 to 99 degrees past the first, so the two always differ. A hash of
        // 20000000 gives hue 200; its upper half is 305, 305 % 60 is 5, and the second hue is 245.
        wash.setColorAt(1, QColor::fromHsl((hue + 40 + int(hash >> 16) % 60) % 360, 120, 70));
        painter.fillPath(shape, wash);
        // The symbol badge, 8 in from the top-leading corner.
        const int glyph = 11;
        const QPixmap symbol = ThemeAssets::symbolPixmap(m_preset.symbol, glyph, withOpacity(Qt::white, 0.95));
        // Leaves 6 around the glyph on each side, the same 6 used to place it: 11 + 12 = 23.
        const double side = glyph + 12;
        const QRectF badge(rect.left() + 8, rect.top() + 8, side, side);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(Qt::black, 0.22));
        painter.drawEllipse(badge);
        // Without a pixmap the badge circle still shows, just empty.
        if (!symbol.isNull())
            painter.drawPixmap(QRectF(badge.left() + 6, badge.top() + 6, glyph, glyph), symbol, QRectF(symbol.rect()));
    } else {
        painter.fillPath(shape, m_tokens.surface);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(withOpacity(m_tokens.border, 0.45), 1));
        // A pen 1 wide straddles its path, so moving the path in by 0.5 keeps the whole stroke
        // inside the clip. The radius shrinks by the same amount to stay parallel to the edge.
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), artCornerRadius - 0.5, artCornerRadius - 0.5);
        // Scales with the art: 140 gives 47.6, rounded to 48.
        const int glyph = int(std::lround(m_artSize * 0.34));
        const QPixmap symbol = ThemeAssets::symbolPixmap(m_preset.symbol, glyph, m_tokens.accent);
        if (!symbol.isNull())
            painter.drawPixmap(QRectF(rect.center() - QPointF(glyph / 2.0, glyph / 2.0), QSizeF(glyph, glyph)), symbol,
                               QRectF(symbol.rect()));
    }
    painter.restore();
}

} // namespace kavro
