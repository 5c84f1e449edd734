/*
 * Shows the mock catalog as a painted grid in which one album at a time can open a panel below its
 * row. The view owns the state: column count and tile size from commitLayout, the expanded album's
 * key and the hovered index. Grid, the inner widget, holds no layout of its own; it asks the view
 * for rectangles when it paints and hit-tests, and sends hover and clicks back. A committed width,
 * a theme change or a toggled album ends in relayoutContent, which rebuilds the panel and resizes
 * the grid. Because painting and hit-testing share the rectangle functions, a change there moves
 * both together.
 */
#include "KavroApp/TestSurfaces/GridResizeTest3View.h"

#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroApp/Artwork/ArtworkHoverPlayButton.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"
#include "KavroApp/TestSurfaces/GridResizeTest3MockCatalog.h"
#include "KavroApp/TestSurfaces/GridResizeTestView.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace kavro {

namespace test3surface {

// Panel geometry (points).
constexpr int kPanelOuterTop = 8;
// The outer top and bottom lie inside the panel widget but outside its card, so the widget is 18
// taller than the card area.
constexpr int kPanelOuterBottom = 10;
constexpr int kCardTop = 22, kCardLeading = 20, kCardBottom = 24, kCardTrailing = 24;
constexpr int kMetadataToTracks = 18;
// Stands between metadata lines; metadataHeight and the line helper in paintEvent both add it and
// have to stay in step.
constexpr int kTestTileMetadataSpacing = 6;
constexpr int kTrackRowSpacing = 6;
// Counted twice per row, above and below the text.
constexpr int kTrackRowPadding = 3;
// Track numbers are right-aligned in this width; the title starts 10 further right.
constexpr int kTrackNumberWidth = 22;
constexpr int kTrackColumnGap = 28;
constexpr double kTwoColumnTrackWidth = 1000; // the track list's width (availableWidth - 40)
constexpr double kGridBottomPadding = 40;

QFont styleFont(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt) { return ThemeStyles::font(style, weight); }

QFont digits(TextStyle style)
{
    // A monospaced family gives the digits equal widths, so changing figures in the header and the
    // number and duration columns do not shift.
    QFont f = styleFont(style);
    f.setFamily(ThemeAssets::monospacedFontFamily);
    return f;
}

// Text elided to at most `lines` lines of the rectangle's width, drawn from its top.
void drawLines(QPainter& painter, const QRectF& rect, const QString& text, int lines)
{
    const QFontMetricsF metrics(painter.font());
    QStringList shown;
    QString rest = text;
    for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
        // The last permitted line takes the whole remainder and elides it; an earlier line that
        // already fits ends the loop the same way.
        if (i == lines - 1 || metrics.horizontalAdvance(rest) <= rect.width()) {
            shown << metrics.elidedText(rest, Qt::ElideRight, rect.width());
            break;
        }
        // The longest word-boundary prefix that fits.
        int cut = rest.size();
        // Steps back from space to space until the prefix fits; lastIndexOf gives -1 when no space
        // is left, which ends the loop. As cut is above 0 here, cut - 1 is never negative, which
        // Qt would read as counting from the end.
        while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > rect.width())
            cut = rest.lastIndexOf(u' ', cut - 1);
        // A single word wider than the line is cut by proportion: 20 characters measuring 200 in a
        // width of 90 are cut after 9. At least one character is taken, so the loop moves on even
        // at width 0.
        if (cut <= 0)
            cut = std::max(1, int(rest.size() * rect.width() / std::max(1.0, metrics.horizontalAdvance(rest))));
        shown << rest.left(cut);
        // Trimming drops the space at the break, which would otherwise indent the next line.
        rest = rest.mid(cut).trimmed();
    }
    // drawText takes a baseline, so the first line starts one ascent below the rectangle's top.
    double y = rect.top() + metrics.ascent();
    for (const QString& line : shown) {
        painter.drawText(QPointF(rect.left(), y), line);
        y += metrics.lineSpacing();
    }
}

int linesNeeded(const QFont& f, const QString& text, double width, int maximum)
{
    // Answers 1 or the maximum, nothing between: a text that does not fit on one line reserves the
    // full allowance.
    const QFontMetricsF metrics(f);
    return metrics.horizontalAdvance(text) <= width ? 1 : maximum;
}

} // namespace test3surface

using namespace test3surface;

// ---- Tile ----

double GridResizeTest3Tile::controlDiameter(double t) { return std::min(std::max(0.21 * t, 28.0), 40.0); }
// For the same tiles of 160, 100 and 200 the inset is 7.2, then 4.5 raised to 5, then 9 lowered to
// 8.
double GridResizeTest3Tile::controlInset(double t) { return std::min(std::max(0.045 * t, 5.0), 8.0); }

QColor GridResizeTest3Tile::placeholderColour(const QString& albumKey, bool isExpanded)
{
    // The key's hash picks one of twelve hues 30 degrees apart, so an album keeps its hue when it
    // opens and just grows more saturated and brighter. Remainder 5 gives 5/12, a hue of 150
    // degrees. Different albums can share a hue.
    const size_t k = qHash(albumKey);
    return QColor::fromHsvF(float(k % 12) / 12.f, isExpanded ? 0.55f : 0.42f, isExpanded ? 0.62f : 0.52f);
}

// ---- Panel ----

QString GridResizeTest3ExpandedPanel::formatDuration(double x)
{
    // Rounds to whole seconds and lifts negative input to 0. Minutes do not roll over into hours:
    // 166 gives "2:46" and 3725 gives "62:05".
    const qint64 s = std::max<qint64>(0, std::llround(x));
    return QString::asprintf("%lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
}

QString GridResizeTest3ExpandedPanel::tracksSummary(const QList<Track>& tracks)
{
    double total = 0;
    // A negative duration counts as 0 instead of shortening the sum, which is rounded once at the
    // end and not track by track.
    for (const Track& track : tracks)
        total += track.durationSeconds >= 0 ? track.durationSeconds : 0;
    const QString count = tracks.size() == 1 ? QStringLiteral("1 track") : QString::number(tracks.size()) + QStringLiteral(" tracks");
    return count + QStringLiteral(" \u00b7 ") + formatDuration(total);
}

std::optional<QString> GridResizeTest3ExpandedPanel::yearGenreLine(const AlbumSummary& album)
{
    // An empty genre text is treated like an unset one. With neither year nor genre the result is
    // nullopt, and metadataHeight and paintEvent both leave the line out.
    const std::optional<QString> genre = album.representativeGenre && !album.representativeGenre->isEmpty()
        ? album.representativeGenre
        : std::nullopt;
    if (!album.year)
        return genre;
    if (!genre)
        return QString::number(*album.year);
    return QString::number(*album.year) + QStringLiteral(" \u2013 ") + *genre;
}

QList<QList<Track>> GridResizeTest3ExpandedPanel::trackColumns(const QList<Track>& tracks, double availableWidth)
{
    // Two columns start at an available width of 1040, as 1040 - 40 is no longer below 1000; 1039
    // still gives one.
    if (availableWidth - 40 < kTwoColumnTrackWidth)
        return {tracks};
    // The first column takes the extra track of an odd count: 5 tracks split 3 and 2. A single
    // track leaves the second column empty, which panelHeight allows for.
    const qsizetype first = (tracks.size() + 1) / 2;
    return {tracks.mid(0, first), tracks.mid(first)};
}

GridResizeTest3ExpandedPanel::GridResizeTest3ExpandedPanel(AlbumSummary album, QList<Track> tracks, double availableWidth,
                                                           const ThemeTokens& tokens, QWidget* parent)
    : QWidget(parent), m_album(std::move(album)), m_tracks(std::move(tracks)), m_availableWidth(availableWidth), m_tokens(tokens)
{
    setObjectName(QStringLiteral("GridResizeTest3ExpandedPanel"));
    setAccessibleName(m_album.album);
}

int GridResizeTest3ExpandedPanel::metadataHeight(int width) const
{
    const double inner = width - kCardLeading - kCardTrailing;
    const QFont title = styleFont(TextStyle::Title, QFont::Bold);
    // Sums the lines that paintEvent draws, in the same order and fonts, each rounded up to a
    // whole point. A line added to or dropped from one of the two must change in the other, or the
    // tracks no longer fit the panel's height.
    int h = int(std::ceil(QFontMetricsF(title).lineSpacing() * linesNeeded(title, m_album.album, inner, 2)));
    h += kTestTileMetadataSpacing + int(std::ceil(QFontMetricsF(styleFont(TextStyle::Title3)).lineSpacing()));
    if (yearGenreLine(m_album))
        h += kTestTileMetadataSpacing + int(std::ceil(QFontMetricsF(styleFont(TextStyle::Subheadline)).lineSpacing()));
    h += kTestTileMetadataSpacing + int(std::ceil(QFontMetricsF(styleFont(TextStyle::Caption)).lineSpacing()));
    return h;
}

int GridResizeTest3ExpandedPanel::trackRowHeight(const Track& track) const
{
    int h = int(std::ceil(QFontMetricsF(styleFont(TextStyle::Body)).lineSpacing()));
    // A second line for the artist is reserved where it differs from the album's, as on
    // compilations and guest tracks. paintEvent tests the same condition and advances by this
    // height, so the rows do not overlap.
    if (track.artist != m_album.artist)
        h += 1 + int(std::ceil(QFontMetricsF(styleFont(TextStyle::Caption)).lineSpacing()));
    return h + 2 * kTrackRowPadding;
}

int GridResizeTest3ExpandedPanel::panelHeight() const
{
    // The columns stand side by side, so the tallest one sets the height. metadataHeight uses the
    // widget's current width, so the panel must have its final width before this is called.
    int tracks = 0;
    for (const QList<Track>& column : trackColumns(m_tracks, m_availableWidth)) {
        int h = 0;
        for (const Track& track : column)
            h += trackRowHeight(track);
        // Spacing lies between rows, one fewer than there are tracks; the floor of 0 keeps an
        // empty second column from counting as -6.
        h += kTrackRowSpacing * int(std::max<qsizetype>(column.size() - 1, 0));
        tracks = std::max(tracks, h);
    }
    return kPanelOuterTop + kCardTop + metadataHeight(width()) + kMetadataToTracks + tracks + kCardBottom + kPanelOuterBottom;
}

void GridResizeTest3ExpandedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset puts the 1-wide border's centre line on pixel centres and keeps the
    // stroke inside the widget.
    const QRectF card = QRectF(0, kPanelOuterTop, width(), height() - kPanelOuterTop - kPanelOuterBottom).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 12, 12);
    painter.fillPath(shape, m_tokens.surface);
    painter.setPen(QPen(withOpacity(m_tokens.border, 0.42), 1));
    painter.drawPath(shape);

    const double left = card.left() + kCardLeading;
    const double inner = card.width() - kCardLeading - kCardTrailing;
    double y = card.top() + kCardTop;
    // Draws one metadata entry at the running y and moves y past it. It captures y by reference,
    // so the calls below must stay in top-to-bottom order.
    auto line = [&](const QFont& f, const QColor& colour, const QString& text, int lines) {
        painter.setFont(f);
        painter.setPen(colour);
        const int n = linesNeeded(f, text, inner, lines);
        drawLines(painter, QRectF(left, y, inner, QFontMetricsF(f).lineSpacing() * n), text, n);
        y += QFontMetricsF(f).lineSpacing() * n + kTestTileMetadataSpacing;
    };
    line(styleFont(TextStyle::Title, QFont::Bold), m_tokens.foreground, m_album.album, 2);
    line(styleFont(TextStyle::Title3), m_tokens.accent, m_album.artist, 1);
    if (const std::optional<QString> yearGenre = yearGenreLine(m_album))
        line(styleFont(TextStyle::Subheadline), m_tokens.muted, *yearGenre, 1);
    line(styleFont(TextStyle::Caption), m_tokens.muted, tracksSummary(m_tracks), 1);
    // The last entry has already added its spacing of 6, so 12 more make up the gap of 18.
    y += kMetadataToTracks - kTestTileMetadataSpacing;

    const QList<QList<Track>> columns = trackColumns(m_tracks, m_availableWidth);
    // Takes the gaps out before dividing: an inner width of 1000 in two columns gives (1000 - 28)
    // / 2 = 486, with the second column starting 514 to the right. One column has no gap.
    const double columnWidth = (inner - kTrackColumnGap * double(columns.size() - 1)) / double(columns.size());
    const QFont number = digits(TextStyle::Caption), title = styleFont(TextStyle::Body), artist = styleFont(TextStyle::Caption);
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const double x = left + double(c) * (columnWidth + kTrackColumnGap);
        double rowY = y;
        for (const Track& track : columns.at(c)) {
            // Number, title and duration share this baseline, taken from the title font, so the
            // smaller digits line up with the title.
            const double baseline = rowY + kTrackRowPadding + QFontMetricsF(title).ascent();
            painter.setFont(number);
            painter.setPen(m_tokens.muted);
            const QString n = track.trackNumber ? QString::number(*track.trackNumber) : QStringLiteral("\u2013");
            painter.drawText(QPointF(x + kTrackNumberWidth - QFontMetricsF(number).horizontalAdvance(n), baseline), n);
            const QString duration = formatDuration(track.durationSeconds);
            const double durationWidth = QFontMetricsF(number).horizontalAdvance(duration);
            painter.drawText(QPointF(x + columnWidth - durationWidth, baseline), duration);
            const double textLeft = x + kTrackNumberWidth + 10;
            // What number and duration leave over: a column of 486 with a duration 30 wide leaves
            // 416. The floor of 0 covers panels too narrow for any title.
            const double textWidth = std::max(0.0, columnWidth - kTrackNumberWidth - 10 - 8 - durationWidth);
            painter.setFont(title);
            painter.setPen(m_tokens.foreground);
            painter.drawText(QPointF(textLeft, baseline), QFontMetricsF(title).elidedText(track.title, Qt::ElideRight, textWidth));
            if (track.artist != m_album.artist) {
                painter.setFont(artist);
                painter.setPen(m_tokens.muted);
                painter.drawText(QPointF(textLeft, baseline + QFontMetricsF(title).descent() + 1 + QFontMetricsF(artist).ascent()),
                                 QFontMetricsF(artist).elidedText(track.artist, Qt::ElideRight, textWidth));
            }
            rowY += trackRowHeight(track) + kTrackRowSpacing;
        }
    }
}

// ---- Grid ----

// The rows, painted; only the rows in the exposed rectangle are drawn. Taps and hover go to the view.
class GridResizeTest3View::Grid final : public QWidget {
public:
    Grid(GridResizeTest3View& owner, QWidget* parent) : QWidget(parent), m_owner(owner)
    {
        setObjectName(QStringLiteral("GridResizeTest3Grid"));
        setMouseTracking(true);
    }

    std::optional<qsizetype> albumAt(const QPointF& point) const
    {
        const qsizetype count = GridResizeTest3MockCatalog::albums().size();
        // Artwork and caption count as the tile; a point in the gap between the two, between tiles
        // or over the panel's space gives nullopt.
        for (qsizetype i = 0; i < count; ++i)
            if (m_owner.artworkRect(i).contains(point) || m_owner.captionRect(i).contains(point))
                return i;
        return std::nullopt;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QList<AlbumSummary>& albums = GridResizeTest3MockCatalog::albums();
        const bool probe = AlbumGridVisualProbe::isArmed();
        QList<AlbumGridVisualProbe::PaintedTile> painted;
        // The probe gets window coordinates, so the grid's position in the window, which includes
        // scrolling, is added to the tile and panel rectangles.
        const QPointF origin = probe ? QPointF(mapTo(window(), QPoint(0, 0))) : QPointF();
        for (qsizetype i = 0; i < albums.size(); ++i) {
            const QRectF art = m_owner.artworkRect(i);
            const QRectF caption = m_owner.captionRect(i);
            // Artwork and caption are tested together, so a tile whose caption alone is exposed is
            // still repainted.
            if (!art.united(caption).intersects(event->rect()))
                continue;
            paintTile(painter, i, albums.at(i), art, caption);
            if (probe)
                painted.append({albums.at(i).albumKey, art.top() + origin.y(), art.left() + origin.x(), art.right() + origin.x()});
        }
        if (probe) {
            AlbumGridVisualProbe::notePaintPass(quintptr(this), painted);
            if (m_owner.m_panel) {
                const QRectF panel = QRectF(m_owner.m_panel->geometry()).translated(origin);
                AlbumGridVisualProbe::panelXRange() = AlbumGridVisualProbe::Range{panel.left(), panel.right()};
            } else {
                // Cleared when no panel is open, so the probe does not keep the range of one that
                // has been closed.
                AlbumGridVisualProbe::panelXRange().reset();
            }
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Hover follows the artwork alone, unlike clicks, which take the caption too. Outside it
        // the hide is scheduled, not done at once, and a further move out there restarts the
        // delay.
        const std::optional<qsizetype> over = albumAtArtwork(event->position());
        if (over)
            m_owner.setHovered(over);
        else if (m_owner.m_hovered)
            m_owner.scheduleHoverHide();
        const bool onControl = over && (m_owner.playControlRect(*over).contains(event->position())
                                        || m_owner.favouriteControlRect(*over).contains(event->position()));
        setCursor(onControl ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    void leaveEvent(QEvent*) override
    {
        if (m_owner.m_hovered)
            m_owner.scheduleHoverHide();
    }
    // Remembers the album under a left press; a press of another button, or outside the tiles,
    // clears it.
    void mousePressEvent(QMouseEvent* event) override { m_pressed = event->button() == Qt::LeftButton ? albumAt(event->position()) : std::nullopt; }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Taken and cleared in one step, so a press serves one release. A click counts when both
        // fall on the same album; dragging off a tile before letting go does nothing.
        const std::optional<qsizetype> pressed = std::exchange(m_pressed, std::nullopt);
        if (event->button() != Qt::LeftButton || !pressed || albumAt(event->position()) != pressed)
            return;
        const QPointF at = event->position();
        // A control takes its own click and nothing else; it shows only while its tile is hovered.
        if (m_owner.m_hovered == pressed && m_owner.playControlRect(*pressed).contains(at))
            m_owner.play(*pressed);
        else if (m_owner.m_hovered == pressed && m_owner.favouriteControlRect(*pressed).contains(at))
            m_owner.toggleFavourite(*pressed);
        else
            m_owner.toggleExpansion(*pressed);
    }

private:
    std::optional<qsizetype> albumAtArtwork(const QPointF& point) const
    {
        const qsizetype count = GridResizeTest3MockCatalog::albums().size();
        for (qsizetype i = 0; i < count; ++i)
            if (m_owner.artworkRect(i).contains(point))
                return i;
        return std::nullopt;
    }

    void paintTile(QPainter& painter, qsizetype index, const AlbumSummary& album, const QRectF& art, const QRectF& caption)
    {
        const ThemeTokens& tokens = m_owner.m_tokens;
        // Compared by key and not by index, as the expansion is stored; with nothing expanded the
        // empty optional equals no key.
        const bool expanded = m_owner.m_expandedAlbumKey == album.albumKey;
        QPainterPath square;
        square.addRoundedRect(art, GridResizeTest3Tile::kCornerRadius, GridResizeTest3Tile::kCornerRadius);
        painter.save();
        // The clip rounds the fill, the scrim and the controls. It must be lifted by restore
        // before the caption is drawn, which lies outside the artwork.
        painter.setClipPath(square);
        painter.fillRect(art, GridResizeTest3Tile::placeholderColour(album.albumKey, expanded));
        const bool hovered = m_owner.m_hovered == index;
        ArtworkHoverCornerScrim{hovered, 0.54, 0.5}.paint(painter, art);
        if (hovered) {
            ArtworkHoverPlayButton::paint(painter, m_owner.playControlRect(index), 0, tokens);
            // Without an environment there is no model to ask, and the button is drawn as not
            // favourited.
            const bool favourited = m_owner.m_environment && m_owner.m_environment->model().favouriteAlbumKeys().contains(album.albumKey);
            ArtworkHoverFavouriteButton::paint(painter, m_owner.favouriteControlRect(index), favourited ? 1 : 0, tokens);
        }
        painter.restore();
        if (expanded) {
            QPainterPath border;
            // A pen 2 wide reaches 1 to either side, so the inset of 1 keeps the border inside the
            // artwork; the radius shrinks by the same 1 to stay concentric.
            border.addRoundedRect(art.adjusted(1, 1, -1, -1), GridResizeTest3Tile::kCornerRadius - 1, GridResizeTest3Tile::kCornerRadius - 1);
            painter.setPen(QPen(tokens.accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(border);
        }
        painter.setFont(styleFont(TextStyle::Caption, QFont::DemiBold));
        painter.setPen(tokens.foreground);
        const QFontMetricsF titleMetrics(painter.font());
        const int titleLines = linesNeeded(painter.font(), album.album, caption.width(), 2);
        drawLines(painter, QRectF(caption.left(), caption.top(), caption.width(), titleMetrics.lineSpacing() * titleLines), album.album, titleLines);
        painter.setFont(styleFont(TextStyle::Caption2));
        painter.setPen(tokens.muted);
        const QFontMetricsF artistMetrics(painter.font());
        // The artist follows the title directly, 2 below its one or two lines, so a short title
        // pulls it up.
        const double artistTop = caption.top() + titleMetrics.lineSpacing() * titleLines + 2;
        painter.drawText(QPointF(caption.left(), artistTop + artistMetrics.ascent()),
                         artistMetrics.elidedText(album.artist, Qt::ElideRight, caption.width()));
    }

    GridResizeTest3View& m_owner;
    // The album under the last left press, empty when no press is pending.
    std::optional<qsizetype> m_pressed;
};

// ---- View ----

QString GridResizeTest3View::headerText(qsizetype albums, double layoutWidth, qint64 columns, double tile)
{
    return QString::number(albums) + QStringLiteral(" albums \u00b7 ") + GridResizeTestView::headerText(layoutWidth, columns, tile);
}

GridResizeTest3View::GridResizeTest3View(BrowseEnvironment* environment, QWidget* parent)
    : QWidget(parent), m_environment(environment)
{
    setObjectName(QStringLiteral("GridResizeTest3View"));
    setWindowTitle(QStringLiteral("Test3"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 28, 0, 0);
    column->setSpacing(10);
    // Any width, as narrow as 0: the header is clipped rather than holding the grid open.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(int(edge), 0, int(edge), 0);
    header->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Test3"), this);
    title->setObjectName(QStringLiteral("gridResizeTest3Title"));
    title->setFont(styleFont(TextStyle::LargeTitle, QFont::Bold));
    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("gridResizeTest3Header"));
    m_header->setFont(digits(TextStyle::Caption));
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_header->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The status takes the rest of the row, right-aligned, so a narrow page clips it instead of
    // holding the grid open.
    header->addWidget(title, 0, Qt::AlignBaseline);
    header->addWidget(m_header, 1, Qt::AlignBaseline);
    column->addLayout(header);
    if (BrowseGridResizeStress::blankTestGrid()) {
        auto* blank = new QLabel(QStringLiteral("blank"), this);
        blank->setAlignment(Qt::AlignCenter);
        // In blank mode this label replaces the scroll area, and m_grid and m_scroll are not
        // created; the methods that touch them test for null first.
        blank->setAutoFillBackground(true);
        m_blank = blank;
        column->addWidget(m_blank, 1);
    } else {
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("gridResizeTest3Scroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // An always visible bar keeps the viewport width the same when an opened panel lengthens
        // the content; a bar that came and went would change the width and trigger another layout.
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // The grid's size is set by relayoutContent, so the scroll area must not stretch it to the
        // viewport.
        m_scroll->setWidgetResizable(false);
        m_grid = new Grid(*this, m_scroll);
        m_scroll->setWidget(m_grid);
        column->addWidget(m_scroll, 1);
    }
    m_header->setText(headerText(GridResizeTest3MockCatalog::albums().size(), m_layoutWidth, m_columns, m_tile));
    // When either gate ends, the layout is committed for the width reached, forced so that
    // holdsLayout cannot keep the earlier one.
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended, this,
            [this] { commitLayout(width(), true); });
    connect(&BrowseViewportSoftResizeGate::notifier(), &BrowseViewportSoftResizeGateNotifier::ended, this,
            [this] { commitLayout(width(), true); });
    // Kept after the widgets are built, because setTokens dereferences the header label and lays
    // out the grid. Without an environment the view runs on default tokens, and play and favourite
    // do nothing.
    if (m_environment) {
        m_environment->followThemeAndSkeletons(this, [this](const ThemeTokens& tokens) { setTokens(tokens); }, [](bool) {});
        connect(&m_environment->model(), &LibraryModel::favouriteAlbumKeysChanged, this, [this] {
            if (m_grid)
                m_grid->update();
        });
    } else {
        setTokens(ThemeTokens{});
    }
}

void GridResizeTest3View::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    GridResizeTestView::applyPageTokens(*this, *m_header, m_blank, m_scroll, tokens);
    // The panel receives its tokens at construction, so a theme change has to rebuild it.
    relayoutContent();
}

QString GridResizeTest3View::headerLabelText() const { return m_header->text(); }
QWidget* GridResizeTest3View::gridContent() const { return m_grid; }

std::optional<qsizetype> GridResizeTest3View::expansionRow() const
{
    if (!m_expandedAlbumKey)
        return std::nullopt;
    const QList<AlbumSummary>& albums = GridResizeTest3MockCatalog::albums();
    for (qsizetype i = 0; i < albums.size(); ++i)
        if (albums.at(i).albumKey == *m_expandedAlbumKey)
            return i / std::max<qint64>(m_columns, 1);
    return std::nullopt;
}

double GridResizeTest3View::rowTop(qsizetype row) const
{
    // Rows after the expanded one move down by the panel's height, while that row and those above
    // stay put. With a panel 300 high under row 2, row 3 shifts by 300 and row 2 not at all.
    double top = double(row) * (rowHeight() + spacing);
    if (m_panel) {
        const std::optional<qsizetype> panelRow = expansionRow();
        if (panelRow && *panelRow < row)
            top += m_panel->height();
    }
    return top;
}

QRectF GridResizeTest3View::artworkRect(qsizetype index) const
{
    const qint64 c = std::max<qint64>(m_columns, 1);
    // Index 7 with five columns falls in column 2 of row 1. The column count is held to at least 1
    // so the division is defined before a layout has been committed.
    return {edge + double(index % c) * (m_tile + spacing), rowTop(index / c), m_tile, m_tile};
}

QRectF GridResizeTest3View::captionRect(qsizetype index) const
{
    const QRectF art = artworkRect(index);
    return {art.left(), art.bottom() + captionGap, m_tile, captionBlock};
}

QRectF GridResizeTest3View::playControlRect(qsizetype index) const
{
    const QRectF art = artworkRect(index);
    const double d = GridResizeTest3Tile::controlDiameter(m_tile), p = GridResizeTest3Tile::controlInset(m_tile);
    // Lower left corner, inset equally from both edges; favouriteControlRect mirrors it on the
    // right.
    return {art.left() + p, art.bottom() - p - d, d, d};
}

QRectF GridResizeTest3View::favouriteControlRect(qsizetype index) const
{
    const QRectF art = artworkRect(index);
    const double d = GridResizeTest3Tile::controlDiameter(m_tile), p = GridResizeTest3Tile::controlInset(m_tile);
    return {art.right() - p - d, art.bottom() - p - d, d, d};
}

void GridResizeTest3View::toggleExpansion(qsizetype index)
{
    const QList<AlbumSummary>& albums = GridResizeTest3MockCatalog::albums();
    if (index < 0 || index >= albums.size())
        return;
    const QString& key = albums.at(index).albumKey;
    // Toggling the open album closes it; another album replaces it, so at most one is open.
    // Storing the key keeps the choice through column changes.
    if (m_expandedAlbumKey == key)
        m_expandedAlbumKey.reset();
    else
        m_expandedAlbumKey = key;
    relayoutContent();
}

void GridResizeTest3View::play(qsizetype index)
{
    const QList<AlbumSummary>& albums = GridResizeTest3MockCatalog::albums();
    if (!m_environment || index < 0 || index >= albums.size())
        return;
    // An unknown key becomes an empty list, which the next test keeps from the engine.
    const QList<Track> tracks = GridResizeTest3MockCatalog::tracks(albums.at(index).albumKey).value_or(QList<Track>());
    if (!tracks.isEmpty())
        m_environment->engine().playAlbumTracks(tracks, 0, true);
}

void GridResizeTest3View::toggleFavourite(qsizetype index)
{
    const QList<AlbumSummary>& albums = GridResizeTest3MockCatalog::albums();
    // No repaint is asked for here: the model's favouriteAlbumKeysChanged signal, connected in the
    // constructor, updates the grid.
    if (m_environment && index >= 0 && index < albums.size())
        m_environment->model().toggleFavouriteAlbum(albums.at(index).albumKey);
}

void GridResizeTest3View::setHovered(std::optional<qsizetype> album)
{
    // This has to come before the early return: coming back to the same tile during the delay
    // changes nothing in m_hovered but must still stop the hide.
    ++m_hoverHideGeneration; // a new hover cancels a pending hide
    if (m_hovered == album)
        return;
    m_hovered = album;
    if (m_grid)
        m_grid->update();
}

void GridResizeTest3View::scheduleHoverHide()
{
    // Each request takes a new number, and the timer acts only if its number is still the latest.
    // A hide scheduled as 5 finds 6 after a new hover and does nothing. The view as the timer's
    // context drops the call if the view is destroyed first.
    const quint64 generation = ++m_hoverHideGeneration;
    QTimer::singleShot(int(hoverHideSeconds * 1000), this, [this, generation] {
        if (generation == m_hoverHideGeneration)
            setHovered(std::nullopt);
    });
}

void GridResizeTest3View::relayoutContent()
{
    if (!m_grid || !m_scroll)
        return;
    const std::optional<qsizetype> row = expansionRow();
    const QList<AlbumSummary>& albums = GridResizeTest3MockCatalog::albums();
    // The panel is rebuilt for its album and width and follows the album into another row.
    if (m_panel && (!row || m_panel->album().albumKey != m_expandedAlbumKey)) {
        delete m_panel;
        m_panel = nullptr;
    }
    const int width = m_scroll->viewport()->width();
    if (row) {
        // The search always succeeds, since expansionRow gave a row only after finding this key in
        // the same list.
        const auto found = std::find_if(albums.cbegin(), albums.cend(), [&](const AlbumSummary& a) { return a.albumKey == *m_expandedAlbumKey; });
        delete m_panel;
        m_panel = new GridResizeTest3ExpandedPanel(*found, GridResizeTest3MockCatalog::tracks(found->albumKey).value_or(QList<Track>()),
                                                   m_layoutWidth, m_tokens, m_grid);
        m_panel->setObjectName(QStringLiteral("test3-expansion-") + QString::number(*row));
        // The width is set first with a height of 1 as a placeholder, because panelHeight measures
        // the title against the widget's width; the next line then sets the real height.
        m_panel->resize(std::max(0, int(width - 2 * edge)), 1);
        m_panel->resize(m_panel->width(), m_panel->panelHeight());
        // Rounded up to a whole point so the panel does not cover the last fraction of its row.
        // rowTop of the panel's own row does not include the panel, so its height does not disturb
        // its position.
        m_panel->move(int(edge), int(std::ceil(rowTop(*row) + rowHeight())));
        m_panel->show();
    }
    const qint64 c = std::max<qint64>(m_columns, 1);
    // Rounds up to count a part-filled last row: 120 albums in seven columns give 126 / 7 = 18
    // rows.
    const qsizetype rows = (albums.size() + c - 1) / c;
    const double height = rows > 0 ? rowTop(rows - 1) + rowHeight() + kGridBottomPadding : kGridBottomPadding;
    m_grid->resize(width, int(std::ceil(height)));
    m_grid->update();
}

void GridResizeTest3View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Forced, so the layout matches the width at showing whatever was committed earlier, before
    // the surface is reported ready.
    commitLayout(width(), true);
    BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("Test3"),
                                              QStringLiteral("albums=") + QString::number(GridResizeTest3MockCatalog::albums().size()));
}

void GridResizeTest3View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    commitLayout(width(), false);
    // If the new width was held, commitLayout returned without touching the grid. It still has to
    // take the viewport's width, while tile size and column count stay as last committed.
    if (m_grid && m_scroll && m_grid->width() != m_scroll->viewport()->width())
        relayoutContent();
}

void GridResizeTest3View::commitLayout(double width, bool force)
{
    // A held width leaves m_layoutWidth at the last committed value, so later widths are compared
    // with that one and not with the previous event's.
    if (!force && GridResizeTestView::holdsLayout(width, m_layoutWidth))
        return;
    const GridResizeTestView::Packing p = GridResizeTestView::pack(std::max(width, 0.0));
    // Width, columns and tile must all be set before relayoutContent, which reads them for the
    // rows, the grid's height and the panel.
    m_layoutWidth = width;
    m_columns = p.columns;
    m_tile = p.tile;
    m_header->setText(headerText(GridResizeTest3MockCatalog::albums().size(), width, p.columns, p.tile));
    relayoutContent();
}

} // namespace kavro
