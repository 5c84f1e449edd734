/*
 * Splits one year header row in two: the label and count are painted onto the viewport, while Play
 * and Shuffle are real child widgets laid over the same row. The place and paint methods both
 * start from contentBox and measure with the same fonts, which keeps the buttons just after the
 * text. A paint relies on the metrics stored by the latest place, so placing comes first. A click
 * passes the section copy held here to the callback given at construction.
 */
#include "KavroApp/AlbumGrid/AlbumGridYearSectionHeader.h"

#include "KavroApp/Browse/CircleHoverControlButton.h"

#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QPainter>

namespace kavro {

namespace H = AlbumGridYearSectionHeaderGeometry;

QAbstractButton* makeYearHeaderControlButton(const QString& symbolName, const QString& accessibleName,
                                             const ThemeTokens& tokens, QWidget* parent)
{
    auto* button = new CircleHoverControlButton(symbolName, false, H::kButtonDiameter, false, accessibleName, {}, parent);
    button->setTokens(tokens);
    button->setFocusPolicy(Qt::NoFocus); // painted rows come and go as they scroll: no focus to lose
    return button;
}

AlbumGridYearSectionHeader::AlbumGridYearSectionHeader(const AlbumBrowseYearSection& section, bool isFirstInGrid,
                                                       Actions actions, const ThemeTokens& tokens, QWidget* viewport)
    : m_section(section), m_isFirstInGrid(isFirstInGrid), m_actions(std::move(actions))
{
    const QString label = section.headerLabel();
    m_play = makeYearHeaderControlButton(QStringLiteral("play.fill"), QStringLiteral("Play ") + label, tokens, viewport);
    m_shuffle = makeYearHeaderControlButton(QStringLiteral("shuffle"), QStringLiteral("Shuffle ") + label, tokens, viewport);
    m_play->setObjectName(QStringLiteral("albumGridYearPlay-") + section.id());
    m_shuffle->setObjectName(QStringLiteral("albumGridYearShuffle-") + section.id());
    // An empty std::function throws when called, so a header built without this callback ignores
    // the click instead.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onPlay)
            m_actions.onPlay(m_section);
    });
    connect(m_shuffle, &QAbstractButton::clicked, this, [this] {
        if (m_actions.onShuffle)
            m_actions.onShuffle(m_section);
    });
    // A child widget added to a parent that is already on screen stays hidden until it is shown.
    m_play->show();
    m_shuffle->show();
}

AlbumGridYearSectionHeader::~AlbumGridYearSectionHeader()
{
    // The viewport is the buttons' parent, so destroying this object alone would leave them on
    // screen. If the viewport went first, the QPointers are already null and delete does nothing.
    delete m_play;
    delete m_shuffle;
}

bool AlbumGridYearSectionHeader::shows(const AlbumBrowseYearSection& section, bool isFirstInGrid) const
{
    // Albums match by key and order alone; a change in another field does not count. The size test
    // must come before std::equal, which reads the second list for as long as the first one lasts.
    return isFirstInGrid == m_isFirstInGrid && section.year == m_section.year
        && section.albums.size() == m_section.albums.size()
        && std::equal(section.albums.begin(), section.albums.end(), m_section.albums.begin(),
                      [](const AlbumSummary& a, const AlbumSummary& b) { return a.albumKey == b.albumKey; });
}

QFont AlbumGridYearSectionHeader::yearFont() { return ThemeStyles::font(TextStyle::Title3, QFont::DemiBold); }

QFont AlbumGridYearSectionHeader::countFont() { return ThemeStyles::font(TextStyle::Caption, QFont::DemiBold); }

QString AlbumGridYearSectionHeader::countText(qsizetype count)
{
    return QStringLiteral("(%1)").arg(count);
}

QRectF AlbumGridYearSectionHeader::contentBox(const QRectF& rowRect, const AlbumGridMetrics& metrics) const
{
    // With a row top of 100, the box starts at 104 for the grid's first header and at 116 for a
    // later one.
    return QRectF(rowRect.left() + H::leadingPadding(metrics), rowRect.top() + H::topPadding(m_isFirstInGrid),
                  H::width(metrics), H::kContentHeight);
}

void AlbumGridYearSectionHeader::place(const QRectF& rowRect, const AlbumGridMetrics& metrics)
{
    m_metrics = metrics;
    const QRectF box = contentBox(rowRect, metrics);
    const double labelWidth = QFontMetricsF(yearFont()).horizontalAdvance(m_section.headerLabel());
    const double countWidth = QFontMetricsF(countFont()).horizontalAdvance(countText(m_section.albums.size()));
    // With the box at 20, a label 40 wide and a count 24 wide, Play lands at 20 + 40 + 4 + 24 + 8
    // = 96 and Shuffle at 96 + 26 + 8 = 130.
    const double playX = box.left() + labelWidth + H::kLabelToCountSpacing + countWidth + H::kSpacing;
    const int top = qRound(box.top() + (box.height() - H::kButtonDiameter) / 2);
    m_play->move(qRound(playX), top);
    m_shuffle->move(qRound(playX + H::kButtonDiameter + H::kSpacing), top);
}

void AlbumGridYearSectionHeader::paint(QPainter& painter, const QRectF& rowRect, const ThemeTokens& tokens) const
{
    const QRectF box = contentBox(rowRect, m_metrics);
    const QFont year = yearFont();
    const QFont count = countFont();
    // An ascent of 16 and a descent of 4 put the baseline 6 below the centre, so the year reaches
    // 10 above and 10 below it.
    const QFontMetricsF yearMetrics(year);
    // The two texts share the first baseline, centred on the buttons' line.
    const double baseline = box.center().y() + (yearMetrics.ascent() - yearMetrics.descent()) / 2;
    const QString label = m_section.headerLabel();
    painter.setFont(year);
    painter.setPen(tokens.foreground);
    painter.drawText(QPointF(box.left(), baseline), label);
    painter.setFont(count);
    painter.setPen(tokens.muted);
    painter.drawText(QPointF(box.left() + yearMetrics.horizontalAdvance(label) + H::kLabelToCountSpacing, baseline),
                     countText(m_section.albums.size()));
}

void AlbumGridYearSectionHeader::setTokens(const ThemeTokens& tokens)
{
    // Only the buttons keep colours; the painted text receives its tokens with each paint. A
    // button already destroyed gives a null cast and is skipped.
    for (QAbstractButton* button : {m_play.data(), m_shuffle.data()})
        if (auto* circle = qobject_cast<CircleHoverControlButton*>(button))
            circle->setTokens(tokens);
}

} // namespace kavro
