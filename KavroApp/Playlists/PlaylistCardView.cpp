/*
 * Lays out and paints a playlist card as a button, and turns a long enough left-button move into a
 * drag. Text wrapping and height come from static functions that the painting follows step by
 * step, so a caller can size a card before it exists. The cover is left to the mosaic member,
 * which receives the card's width as its display size and asks for a repaint through its changed
 * signal. Show and hide events switch the mosaic's thumbnails on and off.
 */
#include "KavroApp/Playlists/PlaylistCardView.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include "KavroApp/Support/DeviceLibraryDrag.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

namespace kavro {

namespace {

QFont nameFont() { return ThemeStyles::font(TextStyle::Headline); }
QFont countFont() { return ThemeStyles::font(TextStyle::Caption); }
int sparkleSide() { return ThemeStyles::metrics(TextStyle::Caption2).pixelSize; }
constexpr int kSparkleGap = 4;

// Leaves room for the symbol and its gap: with a 10-pixel symbol, a width of 160 gives 160 - 10 -
// 4 = 146. The floor of 1 keeps the line width positive on a very narrow card.
int nameWidth(const Playlist& playlist, int width)
{
    return std::max(1, playlist.isSmart() ? width - sparkleSide() - kSparkleGap : width);
}

} // namespace

PlaylistCardView::PlaylistCardView(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment, QWidget* parent)
    : QAbstractButton(parent), m_mosaic(loader, environment)
{
    setObjectName(QStringLiteral("PlaylistCard"));
    setFocusPolicy(Qt::TabFocus);
    pointerHandContinuousHover(this);
    connect(&m_mosaic, &PlaylistCoverMosaic::changed, this, qOverload<>(&QWidget::update));
}

void PlaylistCardView::setContent(const Playlist& playlist, const QString& countLine, const QList<AlbumSummary>& coverAlbums)
{
    m_playlist = playlist;
    m_countLine = countLine;
    setAccessibleName(playlist.name);
    setAccessibleDescription(countLine);
    m_mosaic.setAlbums(coverAlbums, width());
    // The mosaic signals only when its albums differ, so a new name or count needs its own
    // repaint.
    update();
}

void PlaylistCardView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

// The layout breaks the name at the available width, and both lines use the same width because the
// symbol shifts the whole text block. The result has at least one entry, so an empty name still
// takes up one line of height.
QStringList PlaylistCardView::nameLines(const Playlist& playlist, int width)
{
    const int available = nameWidth(playlist, width);
    const QFontMetrics metrics(nameFont());
    QTextLayout layout(playlist.name, nameFont());
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(available);
        if (lines.size() == 1) {
            // The second line takes the rest of the name, cut with an ellipsis.
            lines << metrics.elidedText(playlist.name.mid(line.textStart()).trimmed(), Qt::ElideRight, available);
            break;
        }
        lines << playlist.name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// Must add up the same parts as paintEvent. At width 160, with two name lines of 20 and a count
// line of 15, that is 160 + 8 + 40 + 8 + 15 = 231.
int PlaylistCardView::heightFor(const Playlist& playlist, int width)
{
    const int name = int(nameLines(playlist, width).size()) * QFontMetrics(nameFont()).lineSpacing();
    return width + int(kSpacing) + name + int(kSpacing) + QFontMetrics(countFont()).height();
}

void PlaylistCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabledOpacity(*this));
    const int w = width();
    m_mosaic.paint(painter, QRectF(0, 0, w, w), kCornerRadius, m_tokens);

    int y = w + int(kSpacing);
    const QFontMetrics nameMetrics(nameFont());
    const QStringList lines = nameLines(m_playlist, w);
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, nameMetrics.horizontalAdvance(line));
    const int lead = m_playlist.isSmart() ? sparkleSide() + kSparkleGap : 0;
    // Symbol and text are centred as one block. With w 160, widest 100 and lead 14, x is 23 and
    // the text runs from 37 to 137.
    const int x = (w - widest - lead) / 2;
    if (m_playlist.isSmart()) {
        const int side = sparkleSide();
        // y still belongs to the first line here, so the symbol sits beside that line even when
        // the name has two.
        painter.drawPixmap(QPointF(x, y + (nameMetrics.height() - side) / 2.0),
                           ThemeAssets::symbolPixmap(QStringLiteral("sparkles"), side, m_tokens.muted, devicePixelRatioF()));
    }
    painter.setFont(nameFont());
    painter.setPen(m_tokens.foreground);
    for (const QString& line : lines) {
        painter.drawText(QRect(x + lead, y, widest, nameMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += nameMetrics.lineSpacing();
    }
    y += int(kSpacing);
    painter.setFont(countFont());
    painter.setPen(m_tokens.muted);
    painter.drawText(QRect(0, y, w, QFontMetrics(countFont()).height()), Qt::AlignHCenter | Qt::AlignTop, m_countLine);
    if (hasFocus()) {
        painter.setPen(QPen(m_tokens.accent, 2));
        painter.setBrush(Qt::NoBrush);
        // The 2-wide pen is centred one unit in, so the ring covers 0 to 2 and is not cut at the
        // widget's edge. It surrounds the cover, not the text.
        painter.drawRoundedRect(QRectF(1, 1, w - 2, w - 2), kCornerRadius, kCornerRadius);
    }
}

void PlaylistCardView::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    m_mosaic.appear();
}

void PlaylistCardView::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    m_mosaic.disappear();
}

void PlaylistCardView::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    // The albums stay the same; the call passes the new display size on to the thumbnails.
    m_mosaic.setAlbums(m_mosaic.albums(), width());
}

void PlaylistCardView::mousePressEvent(QMouseEvent* event)
{
    // A press of another button clears the start point, so only a left press can begin a drag.
    m_pressPoint.reset();
    if (event->button() == Qt::LeftButton)
        m_pressPoint = event->position().toPoint();
    QAbstractButton::mousePressEvent(event);
}

void PlaylistCardView::mouseMoveEvent(QMouseEvent* event)
{
    // Checking the held button makes a point left over from a finished click harmless. The
    // distance is the sum of both axes: with a start distance of 10, a move of (6, 4) begins the
    // drag.
    if (m_pressPoint && (event->buttons() & Qt::LeftButton)
        && (event->position().toPoint() - *m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
        // Cleared before the drag runs, so later moves of the same press do not start a second
        // one.
        m_pressPoint.reset();
        // A drag is no click: the card lets go before the drag takes the mouse.
        setDown(false);
        DeviceLibraryDrag::run(this, new QMimeData, DeviceLibraryDropPayloadList::playlist(m_playlist.id), m_playlist.name,
                               nameFont(), m_tokens.foreground);
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

} // namespace kavro
