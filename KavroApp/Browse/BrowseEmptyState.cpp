/*
 * Draws the empty-state block and supplies its texts and icon pairs. The mark is computed from a
 * single progress value: an animation in the view moves it from 0 to 1, and each layer derives its
 * own opacity and scale from it before being painted back to front. Showing the view restarts the
 * reveal and hiding it stops it; under reduce motion the progress jumps to 1. Content and tokens
 * can change at any time and only cause a repaint, without replaying the reveal.
 */
#include "KavroApp/Browse/BrowseEmptyState.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QEasingCurve>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kavro {

// Either name of a pair finds it: "heart.fill" gives heart, heart.fill and 0.54. An unlisted
// "star" gives star for both names at 0.5.
BrowseLayeredIconStyle BrowseLayeredIconStyle::matching(const QString& systemImage)
{
    static const QList<BrowseLayeredIconStyle> pairs{
        {u"person"_qs, u"person.fill"_qs, 0.52},
        {u"square.stack"_qs, u"square.stack.fill"_qs, 0.48},
        {u"music.note.list"_qs, u"music.note"_qs, 0.5},
        {u"music.quarternote.3"_qs, u"music.quarternote.3"_qs, 0.46},
        {u"tag"_qs, u"tag.fill"_qs, 0.5},
        {u"magnifyingglass"_qs, u"magnifyingglass"_qs, 0.54},
        {u"folder"_qs, u"folder.fill"_qs, 0.5},
        {u"heart"_qs, u"heart.fill"_qs, 0.54},
    };
    for (const auto& pair : pairs)
        if (systemImage == pair.outlineSymbol || systemImage == pair.filledSymbol)
            return pair;
    return {systemImage, systemImage, 0.5};
}

// Only the outline name is compared, so a style built by hand with "tag.fill" as its outline gets
// the general text; matching() returns "tag" as the outline for either name.
QString BrowseEmptyStateCopy::libraryEmpty(const BrowseLayeredIconStyle& style)
{
    const QString& symbol = style.outlineSymbol;
    if (symbol == u"person"_qs)
        return u"Built from artist tags in your music files."_qs;
    if (symbol == u"square.stack"_qs)
        return u"Built from album tags in your music files."_qs;
    if (symbol == u"music.note.list"_qs)
        return u"Add music in Library \u2014 every track lists here."_qs;
    if (symbol == u"tag"_qs)
        return u"Genre tags from your music files."_qs;
    if (symbol == u"music.quarternote.3"_qs)
        return u"Composer tags in your music files."_qs;
    return u"Shows up once your library has matching music."_qs;
}

// A key not listed here, the empty one included, gets the general advice at the end.
QString BrowseEmptyStateCopy::searchMiss(const QString& key)
{
    if (key == u"artists"_qs)
        return u"Try another artist name."_qs;
    if (key == u"albums"_qs)
        return u"Try another album or artist."_qs;
    if (key == u"songs"_qs || key == u"favourites"_qs)
        return u"Try another title, artist, or album."_qs;
    if (key == u"genres"_qs)
        return u"Try another genre name."_qs;
    if (key == u"composers"_qs)
        return u"Try another composer name."_qs;
    return u"Try another spelling or clear the search."_qs;
}

BrowseEmptyStateContent BrowseEmptyStateContent::albumsEmptyLibrary()
{
    const BrowseLayeredIconStyle style{u"square.stack"_qs, u"square.stack.fill"_qs, 0.48};
    return {u"No albums"_qs, BrowseEmptyStateCopy::libraryEmpty(style), style, 280};
}

BrowseEmptyStateContent BrowseEmptyStateContent::albumsSearchMiss()
{
    return {u"No matching albums"_qs, BrowseEmptyStateCopy::searchMiss(u"albums"_qs),
            {u"magnifyingglass"_qs, u"magnifyingglass"_qs, 0.54}, 280};
}

const QList<BrowseLayeredIconMark::IconLayer>& BrowseLayeredIconMark::layers()
{
    // Painted in this order, so the filled layer must stay last to lie on top. The starts are 0.08
    // apart; the last layer begins at 0.24 and is complete at 0.76, before the animation ends.
    static const QList<IconLayer> table{
        {0, 120, 0.08, {0, 4}, -6, false, 0},
        {1, 96, 0.13, {-4, 1}, 4, false, 0.08},
        {2, 72, 0.21, {3, -2}, -2.5, false, 0.16},
        {3, 48, 1.0, {0, 0}, 0, true, 0.24},
    };
    return table;
}

double BrowseLayeredIconMark::revealFraction(const IconLayer& layer, double revealProgress) noexcept
{
    // Each layer takes 0.52 of the progress from its own start. At 0.5 the front layer is at (0.5
    // - 0.24) / 0.52 = 0.5; the clamp holds 0 before the start and 1 after the end.
    return std::clamp((revealProgress - layer.revealStart) / 0.52, 0.0, 1.0);
}

double BrowseLayeredIconMark::opacity(const IconLayer& layer, double revealProgress) noexcept
{
    return layer.restingOpacity * revealFraction(layer, revealProgress);
}

double BrowseLayeredIconMark::scale(const IconLayer& layer, double revealProgress) noexcept
{
    // The front layer grows less than the others: half revealed it is at 0.76 + 0.24 * 0.5 = 0.88,
    // an outline layer at 0.62 + 0.38 * 0.5 = 0.81.
    const double base = layer.usesFill ? 0.76 : 0.62;
    return base + (1 - base) * revealFraction(layer, revealProgress);
}

void BrowseLayeredIconMark::paint(QPainter& painter, QPointF centre, const BrowseLayeredIconStyle& style,
                                  const ThemeTokens& theme, double revealProgress)
{
    // Glyphs are requested at the device's pixel ratio so they stay sharp on scaled screens.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const IconLayer& layer : layers()) {
        const double layerOpacity = opacity(layer, revealProgress);
        if (layerOpacity <= 0)
            continue;
        const QString& symbol = layer.usesFill ? style.filledSymbol : style.outlineSymbol;
        const QColor color = layer.usesFill ? theme.accent : theme.muted;
        // In logical pixels: 120 * 0.48 = 57.6 becomes 58. The lower bound keeps a tiny scale from
        // asking for an empty pixmap.
        const int side = std::max(1, int(std::lround(layer.diameter * style.symbolScale)));
        const QPixmap glyph = ThemeAssets::symbolPixmap(symbol, side, color, ratio);
        if (glyph.isNull())
            continue;
        // Keeps this layer's transform and opacity from reaching the next. Both skips above come
        // before it, so each save meets its restore.
        painter.save();
        // The origin moves to the layer's centre first, so the rotation and scale turn and grow
        // the glyph about its own middle; the target rectangle is centred on 0, 0 for this.
        painter.translate(centre + layer.offset);
        painter.rotate(layer.rotation);
        const double s = scale(layer, revealProgress);
        painter.scale(s, s);
        const QRectF target(-side / 2.0, -side / 2.0, side, side);
        if (layer.usesFill) {
            // The accent's soft shadow: the glyph in accent at 0.22, blurred by a down- and up-scale.
            const QPixmap shadowGlyph = ThemeAssets::symbolPixmap(symbol, side, withOpacity(theme.accent, 0.22), 1.0);
            // Shrinking to a quarter and stretching back when drawn does the blurring. The target
            // grows by 4 at the sides, 2 above and 6 below, so the shadow sits 2 lower than the
            // glyph.
            const QPixmap blurred = shadowGlyph.scaled(std::max(1, side / 4), std::max(1, side / 4), Qt::IgnoreAspectRatio,
                                                       Qt::SmoothTransformation);
            // The shadow fades in together with its glyph.
            painter.setOpacity(layerOpacity);
            painter.drawPixmap(target.adjusted(-4, -2, 4, 6), blurred, QRectF(blurred.rect()));
        }
        painter.setOpacity(layerOpacity);
        painter.drawPixmap(target, glyph, QRectF(glyph.rect()));
        painter.restore();
    }
    painter.restore();
}

// The mark's slot, 120 high with the mark's 134 x 130 frame centred in it, and 2 of padding below.
// Not announced to assistive technology: it has no name.
class BrowseEmptyStateView::Mark final : public QWidget {
public:
    explicit Mark(BrowseEmptyStateView& view) : QWidget(&view), m_view(view)
    {
        setFixedSize(int(BrowseLayeredIconMark::frameWidth), 120 + 2);
        // Lets clicks on the mark through to the view behind it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // 60 is the middle of the 120 slot, not of the 122 high widget, so the padding stays below
        // the mark.
        BrowseLayeredIconMark::paint(painter, QPointF(width() / 2.0, 60), m_view.m_content.iconStyle, m_view.m_tokens,
                                     m_view.m_revealProgress);
    }

private:
    BrowseEmptyStateView& m_view;
};

void BrowseEmptyStateView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In a column narrower than the description the lines wrap at the column, staying centred.
    const int descriptionWidth = std::max(1, std::min(int(descriptionMaxWidth), width()));
    // Setting a width asks for a new layout pass; skipping an unchanged one keeps resizes from
    // causing further passes. A column of 200 gives 200, one of 500 gives 300.
    if (m_description->width() != descriptionWidth)
        m_description->setFixedWidth(descriptionWidth);
}

BrowseEmptyStateView::BrowseEmptyStateView(MotionPreference& motion, QWidget* parent)
    : QWidget(parent), m_motion(motion)
{
    // Created before applyTokens() runs at the end of the constructor, which uses the mark and
    // both labels without a null check.
    m_mark = new Mark(*this);
    m_title = new QLabel(this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(ThemeStyles::font(TextStyle::Title2));
    m_description = new QLabel(this);
    m_description->setAlignment(Qt::AlignCenter);
    m_description->setWordWrap(true);
    // A wrapping label placed by alignment takes its narrow size hint: fix the width so lines wrap at 300.
    m_description->setFixedWidth(int(descriptionMaxWidth));
    m_description->setFont(ThemeStyles::font(TextStyle::Body));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // Equal stretches above and below keep the block vertically centred in spare height.
    layout->addStretch(1);
    layout->addWidget(m_mark, 0, Qt::AlignHCenter);
    layout->addWidget(m_title, 0, Qt::AlignHCenter);
    layout->addWidget(m_description, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setMinimumHeight(int(m_content.minHeight));

    // SwiftUI's ease-out: the cubic from (0, 0) through (0.58, 1).
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_reveal.setDuration(int(BrowseLayeredIconMark::revealSeconds * 1000));
    m_reveal.setStartValue(0.0);
    m_reveal.setEndValue(1.0);
    m_reveal.setEasingCurve(easeOut);
    // Only the mark follows the progress; the title and description stand at full strength from
    // the start.
    connect(&m_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_revealProgress = value.toDouble();
        m_mark->update();
    });
    connect(&m_motion, &MotionPreference::changed, this, [this] {
        // Stopping leaves the last value in place, so the progress is completed by hand. Turning
        // reduce motion off, or on while nothing runs, takes effect at the next show.
        if (m_motion.reduceMotion() && m_reveal.state() == QAbstractAnimation::Running) {
            m_reveal.stop();
            m_revealProgress = 1;
            m_mark->update();
        }
    });
    applyTokens();
}

void BrowseEmptyStateView::setContent(const BrowseEmptyStateContent& content)
{
    m_content = content;
    m_title->setText(content.title);
    m_description->setText(content.description);
    // Rounded up so a fractional minimum does not lose part of a pixel.
    setMinimumHeight(int(std::ceil(content.minHeight)));
    m_mark->update();
}

void BrowseEmptyStateView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    applyTokens();
}

void BrowseEmptyStateView::applyTokens()
{
    const auto colour = [](QLabel* label, const QColor& color) {
        // Starts from the label's own palette so that only the text colour changes.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    };
    colour(m_title, m_tokens.foreground);
    colour(m_description, m_tokens.muted);
    m_mark->update();
}

void BrowseEmptyStateView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_reveal.stop();
    if (m_motion.reduceMotion()) {
        m_revealProgress = 1;
    } else {
        // Reset before the start, so the first paint of a repeated show does not flash the
        // finished mark left by the last one.
        m_revealProgress = 0;
        m_reveal.start();
    }
    m_mark->update();
}

void BrowseEmptyStateView::hideEvent(QHideEvent* event)
{
    // Spares repaints while hidden. The progress stays where it stopped, and showEvent sets it
    // anew.
    m_reveal.stop();
    QWidget::hideEvent(event);
}

} // namespace kavro
