/*
 * Shows a scrolling grid of painted squares and repacks it as the view's width changes. Showing,
 * resizing and the end of a resize gate all lead to commitLayout, which stores the packing,
 * updates the header, sizes the tile widget and records the time taken. The tile widget keeps no
 * layout of its own: it reads the columns and tile size from the view whenever it measures or
 * paints. In blank mode there is no tile widget, but packing and recording go on.
 */
#include "KavroApp/TestSurfaces/GridResizeTestView.h"

#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/TestSurfaces/GridResizeTestPerf.h"
#include "KavroTheme/ThemeAssets.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <algorithm>
#include <cmath>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kavro {

// The tiles, painted: only the rows in the exposed rectangle are drawn.
class GridResizeTestView::Tiles final : public QWidget {
public:
    explicit Tiles(GridResizeTestView& owner, QWidget* parent) : QWidget(parent), m_owner(owner) {}
    int heightFor() const
    {
        // Rounds up so that a partly filled last row counts: 13 tiles in 6 columns take (13 + 5) /
        // 6 = 3 rows.
        const qint64 rows = (tileCount + m_owner.m_columns - 1) / std::max<qint64>(m_owner.m_columns, 1);
        // Spacing lies only between rows, hence rows − 1 of it. Painting starts at y = 0, so the
        // extra 40 is free space below the last row.
        return int(std::ceil(double(rows) * m_owner.m_tile + double(std::max<qint64>(rows - 1, 0)) * spacing + 40));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double t = m_owner.m_tile;
        const qint64 columns = std::max<qint64>(m_owner.m_columns, 1);
        const double band = double(columns) * t + double(columns - 1) * spacing;
        // Centres the band between the edges. Where the band is wider than that space, the maximum
        // holds the first column at the edge instead of letting it move further left.
        const double left = edge + std::max(0.0, (width() - 2 * edge - band) / 2);
        const double stride = t + spacing;
        // A row owns its tiles and the gap below them. With a stride of 163, an exposed top of 500
        // starts at row 3, whose tiles begin at 489.
        const int firstRow = std::max(0, int(event->rect().top() / stride));
        const int lastRow = int(event->rect().bottom() / stride);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (qint64 c = 0; c < columns; ++c) {
                const qint64 i = qint64(row) * columns + c;
                // Indices only grow from here, so the whole paint can end. This also covers an
                // exposed area reaching below the last row.
                if (i >= tileCount)
                    return;
                QPainterPath path;
                path.addRoundedRect(QRectF(left + double(c) * stride, double(row) * stride, t, t), 8, 8);
                painter.fillPath(path, QColor::fromHsvF(float(i % 12) / 12.f, 0.45f, 0.55f));
            }
        }
    }

private:
    GridResizeTestView& m_owner;
};

GridResizeTestView::Packing GridResizeTestView::pack(double width)
{
    // A very narrow or still unsized view is packed as if one preferred tile fitted, so the tile
    // size never drops towards zero or below.
    const double available = std::max(width - 2 * edge, preferredTile);
    // n columns need only n − 1 gaps, so one spacing is added before dividing. At width 1000, with
    // edge 16, spacing 12 and preferred tile 140, 968 is available: floor(980 / 152) = 6 columns,
    // and the tile becomes (968 − 60) / 6 ≈ 151.3, filling the width exactly.
    const qint64 columns = std::max<qint64>(1, qint64(std::floor((available + spacing) / (preferredTile + spacing))));
    return {columns, (available - spacing * double(columns - 1)) / double(columns)};
}

QString GridResizeTestView::headerText(double layoutWidth, qint64 columns, double tile)
{
    // The width is cut to a whole number while the tile is rounded, so 151.6 reads as 152.
    return QStringLiteral("width ") + QString::number(qint64(layoutWidth)) + QStringLiteral(" · ") + QString::number(columns)
        + QStringLiteral(" cols · tile ") + QString::number(qint64(std::round(tile)));
}

GridResizeTestView::GridResizeTestView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GridResizeTestView"));
    setWindowTitle(QStringLiteral("Test"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(int(edge), 0, int(edge), 0);
    header->setSpacing(12);
    m_title = new QLabel(QStringLiteral("Test"), this);
    m_title->setFont(ThemeAssets::uiFont(26, QFont::Bold));
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("gridResizeTestHeader"));
    // Digits of one width, so the text does not shimmer while the width changes.
    QFont caption = ThemeAssets::uiFont(11);
    caption.setFamily(ThemeAssets::monospacedFontFamily);
    m_header->setFont(caption);
    header->addWidget(m_title, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(m_header, 0, Qt::AlignBaseline);
    column->addLayout(header);
    if (BrowseGridResizeStress::blankTestGrid()) {
        m_blank = new QLabel(QStringLiteral("blank"), this);
        static_cast<QLabel*>(m_blank)->setAlignment(Qt::AlignCenter);
        m_blank->setAutoFillBackground(true);
        column->addWidget(m_blank, 1);
    } else {
        m_scroll = new QScrollArea(this);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area must not size the tile widget itself; commitLayout sets its width and
        // height together with the packing.
        m_scroll->setWidgetResizable(false);
        m_tiles = new Tiles(*this, m_scroll);
        m_scroll->setWidget(m_tiles);
        column->addWidget(m_scroll, 1);
    }
    m_header->setText(headerText(m_layoutWidth, m_columns, m_tile));
    // The end of a live or soft resize always packs once (with the freeze switch, the only pack).
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended, this,
            [this] { commitLayout(width(), true); });
    // The commit is forced because holdsLayout could otherwise refuse it, either for an unchanged
    // width or because a gate still counts as active.
    connect(&BrowseViewportSoftResizeGate::notifier(), &BrowseViewportSoftResizeGateNotifier::ended, this,
            [this] { commitLayout(width(), true); });
    // Runs last, since it colours the header and whichever of the blank block and the scroll area
    // was created above.
    setTokens(ThemeTokens{});
}

void GridResizeTestView::applyPageTokens(QWidget& page, QLabel& header, QWidget* blank, QScrollArea* scroll, const ThemeTokens& tokens)
{
    // Each palette is copied, changed and set back, so the roles not named here keep their
    // colours.
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, tokens.background);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    page.setPalette(palette);
    page.setAutoFillBackground(true);
    QPalette muted = header.palette();
    muted.setColor(QPalette::WindowText, tokens.muted);
    header.setPalette(muted);
    if (blank) {
        QPalette block = blank->palette();
        block.setColor(QPalette::Window, tokens.surface);
        block.setColor(QPalette::WindowText, tokens.muted);
        blank->setPalette(block);
    }
    if (scroll) {
        QPalette area = scroll->palette();
        area.setColor(QPalette::Window, tokens.background);
        scroll->setPalette(area);
        // QScrollArea::setWidget turns on the content's background fill, so this has to come after
        // it. With both fills off, the page's background shows between the tiles.
        scroll->viewport()->setAutoFillBackground(false);
        if (scroll->widget())
            scroll->widget()->setAutoFillBackground(false);
    }
}

bool GridResizeTestView::holdsLayout(double width, double layoutWidth)
{
    if (BrowseGridResizeStress::freezeTestLayoutDuringResize()
        && (BrowseViewportSoftResizeGate::isActive() || BrowseWindowLiveResizeGate::isActive()))
        return true;
    // The comparison is with the last committed width, not the last one seen, so small changes add
    // up until they pass half a point. From 1000, a width of 1000.5 is held and 1001 is packed.
    return std::abs(width - layoutWidth) <= 0.5;
}

void GridResizeTestView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    applyPageTokens(*this, *m_header, m_blank, m_scroll, tokens);
    update();
}

QString GridResizeTestView::headerLabelText() const { return m_header->text(); }

void GridResizeTestView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Forced so that every showing packs, even at an unchanged width or during a held resize, and
    // before the surface is reported ready.
    commitLayout(width(), true);
    BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Test"), QStringLiteral("tiles=") + QString::number(tileCount));
}

void GridResizeTestView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    commitLayout(width(), false);
}

void GridResizeTestView::paintEvent(QPaintEvent* event) { QWidget::paintEvent(event); }

void GridResizeTestView::commitLayout(double width, bool force)
{
    if (!force && holdsLayout(width, m_layoutWidth))
        return;
    QElapsedTimer work;
    work.start();
    const Packing p = pack(width);
    // The three members must be stored before the tile widget is touched, because heightFor reads
    // the columns and tile size from them.
    m_layoutWidth = width;
    m_columns = p.columns;
    m_tile = p.tile;
    m_header->setText(headerText(width, p.columns, p.tile));
    if (m_tiles && m_scroll) {
        m_tiles->resize(m_scroll->viewport()->width(), m_tiles->heightFor());
        // A resize to the same size triggers no repaint, yet the packing may have changed, so the
        // repaint is requested explicitly.
        m_tiles->update();
    }
    // The time covers packing, the header text and sizing the tile widget. The update above only
    // schedules painting, so drawing the tiles is not included. Held layouts return earlier and
    // leave no sample.
    GridResizeTestPerf::record({KavroSupportLog::systemUptimeSeconds(), width, p.columns, p.tile, work.nsecsElapsed() / 1e6});
}

} // namespace kavro
