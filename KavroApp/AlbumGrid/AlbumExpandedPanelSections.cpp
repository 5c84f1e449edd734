/*
 * Paints the title block straight onto its widget and lays out the tracks section by hand, without
 * Qt layouts. In the title block, one chain of width-based measurements (font, lines, rectangles)
 * feeds the height, the painting, the pointer's hit test and the placing of the two keyboard
 * stops, so all four must keep using it. In the tracks section a new key replaces the child
 * widgets, and a single placing routine both measures and positions them. Notices are painted
 * rather than built as widgets. Actions reach the owner through stored closures, any of which may
 * be empty.
 */
#include "KavroApp/AlbumGrid/AlbumExpandedPanelSections.h"

#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Support/AccessibleLink.h"
#include "KavroApp/Support/AnswersSpace.h"

#include <algorithm>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

namespace kavro {

namespace {

// The smallest share of the full title size that shrinking may reach.
constexpr double kTitleShrinkFloor = 0.82;
constexpr double kTitleLineSpacing = 2;
constexpr int kStackSpacing = 12;
constexpr int kNoticeMinHeight = 120;
constexpr int kOverflowGap = 8;

// Sizes go through QFontInfo because a font set in points reports a pixel size of -1 itself. A 13
// px base at 2.2 gives 28.6, rounded to 29. The floor of 1 is there because Qt rejects a pixel
// size of zero. When bold is true the weight argument is ignored.
QFont scaled(const QFont& base, double factor, bool bold = false, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    font.setPixelSize(std::max(1, qRound(QFontInfo(base).pixelSize() * factor)));
    font.setWeight(bold ? QFont::Bold : weight);
    return font;
}

// A line the title block paints, as the keys and a screen reader meet it: a stop over the line (the
// focus ring goes round it) that Return or Space follows, read as a link. The pointer's clicks stay
// the block's.
class PanelLineLink final : public QWidget {
public:
    PanelLineLink(const QString& name, QWidget* parent) : QWidget(parent)
    {
        setObjectName(name);
        setFocusPolicy(Qt::TabFocus);
        answersSpace(this);
        // The stop lies on top of the painted line; without this it would swallow the hover and
        // clicks that the block handles itself.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // The closure looks up m_follow when it is activated, so an action set or replaced later
        // needs no new install.
        AccessibleLink::install(this, [this] {
            if (m_follow)
                m_follow();
        });
        // Hidden until setFollow brings an action, which keeps it out of the Tab order.
        hide();
    }
    void setFollow(std::function<void()> follow)
    {
        m_follow = std::move(follow);
        // Tests the member, not the parameter: follow has just been moved from.
        setVisible(bool(m_follow)); // a line without an action is plain text, no stop
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        // Enter on the number pad arrives with KeypadModifier set, so that one is masked out; with
        // Ctrl, Shift, Alt or Meta held the key is not taken.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
            && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            event->accept();
            // A held key is still consumed, but its repeats do not follow the link again.
            if (!event->isAutoRepeat() && m_follow)
                m_follow();
            return;
        }
        // The base class ignores keys it has no use for, which lets them travel on to the parent.
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> m_follow;
};

} // namespace

// ---- Title block ----

AlbumExpandedPanelMetadataSection::AlbumExpandedPanelMetadataSection(QWidget* parent)
    : QWidget(parent), m_titleLink(new PanelLineLink(QStringLiteral("albumPanelTitleLink"), this)),
      m_artistLink(new PanelLineLink(QStringLiteral("albumPanelArtistLink"), this))
{
    // Without tracking, move events come only while a button is down, and the hand cursor would
    // not follow a plain hover.
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Album"));
}

void AlbumExpandedPanelMetadataSection::setOnTitle(std::function<void()> action)
{
    // The action is kept twice: this copy serves the pointer, the one moved into the link serves
    // the keys and screen readers. The copy has to be taken before the move. An empty action turns
    // both off.
    m_onTitle = action;
    static_cast<PanelLineLink*>(m_titleLink)->setFollow(std::move(action));
}

void AlbumExpandedPanelMetadataSection::setOnArtist(std::function<void()> action)
{
    m_onArtist = action;
    static_cast<PanelLineLink*>(m_artistLink)->setFollow(std::move(action));
}

void AlbumExpandedPanelMetadataSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeLinks();
}

void AlbumExpandedPanelMetadataSection::placeLinks()
{
    // Each stop as wide as its text shows, so the ring hugs the words.
    const int w = width();
    const QFont title = titleFont(w);
    double titleWidth = 0;
    // Takes the widest wrapped line; trimming drops the space left at a wrap, which would widen
    // the ring.
    for (const QString& line : titleLines(title, w))
        titleWidth = std::max(titleWidth, QFontMetricsF(title).horizontalAdvance(line.trimmed()));
    QRectF titleBox = titleRect(w);
    // Two points of slack, never past the block's edge: text 180.4 wide in a 300 block gives
    // 182.4, which toAlignedRect then rounds outward to whole pixels.
    titleBox.setWidth(std::min(titleBox.width(), titleWidth + 2));
    m_titleLink->setGeometry(titleBox.toAlignedRect());
    QRectF artistBox = artistRect(w);
    // Measures the whole artist name; one too long for the block is painted elided, and the cap
    // then makes the stop as wide as the block.
    artistBox.setWidth(std::min(artistBox.width(), QFontMetricsF(artistFont()).horizontalAdvance(m_key.displayedAlbumArtist) + 2));
    m_artistLink->setGeometry(artistBox.toAlignedRect());
}

bool AlbumExpandedPanelMetadataSection::setKey(const Key& key)
{
    // A key equal to the default, empty one also counts as unchanged on the first call.
    if (key == m_key)
        return false;
    m_key = key;
    setAccessibleDescription(key.displayedAlbumTitle + QStringLiteral(", ") + key.displayedAlbumArtist);
    m_titleLink->setAccessibleName(key.displayedAlbumTitle);
    m_artistLink->setAccessibleName(key.displayedAlbumArtist);
    // The stops depend on the text as well as the width, and a new text alone brings no resize
    // event.
    placeLinks();
    // The height may change with the number of title lines or the presence of the year and genre
    // line, so the parent layout must ask again.
    updateGeometry();
    update();
    return true;
}

void AlbumExpandedPanelMetadataSection::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    // Colours do not affect any measurement, so a repaint is enough.
    update();
}

QFont AlbumExpandedPanelMetadataSection::artistFont() const { return scaled(font(), 1.45); }
QFont AlbumExpandedPanelMetadataSection::lineFont() const { return scaled(font(), 1.0); }

QStringList AlbumExpandedPanelMetadataSection::titleLines(const QFont& font, int width) const
{
    // Word-wrapped lines of the title; the caller decides how many fit.
    QStringList lines;
    QTextLayout layout(m_key.displayedAlbumTitle, font);
    QTextOption option;
    // Breaks inside a word only when the word alone is wider than the line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's start and length are read, since it decides
        // where the line ends. A width of zero, as before the first layout, is raised to 1.
        line.setLineWidth(std::max(1, width));
        lines.append(m_key.displayedAlbumTitle.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QFont AlbumExpandedPanelMetadataSection::titleFont(int width) const
{
    const QFont full = scaled(font(), 2.2, true);
    // Shrinks in steps until the title takes two lines, down to 82 % (then it is elided).
    for (double factor = 1.0; factor >= kTitleShrinkFloor - 1e-9; factor -= 0.03) {
        QFont font = full;
        font.setPixelSize(std::max(1, qRound(QFontInfo(full).pixelSize() * factor)));
        if (titleLines(font, width).size() <= 2)
            return font;
    }
    QFont font = full;
    font.setPixelSize(std::max(1, qRound(QFontInfo(full).pixelSize() * kTitleShrinkFloor)));
    return font;
}

QRectF AlbumExpandedPanelMetadataSection::titleRect(int width) const
{
    const QFont font = titleFont(width);
    const QFontMetricsF metrics(font);
    // Clamped so that an empty title still keeps one line's height and a long one never more than
    // two. With a line height of 30, two lines take 2 * 30 + 2 = 62.
    const int lines = std::clamp(int(titleLines(font, width).size()), 1, 2);
    return {0, 0, double(width), lines * metrics.height() + (lines - 1) * kTitleLineSpacing};
}

QRectF AlbumExpandedPanelMetadataSection::artistRect(int width) const
{
    const QRectF title = titleRect(width);
    // QRectF's bottom is the exact top plus height, so a title 62 high puts the artist line at 64.
    return {0, title.bottom() + 2, double(width), QFontMetricsF(artistFont()).height()};
}

int AlbumExpandedPanelMetadataSection::heightForWidth(int width) const
{
    double bottom = artistRect(width).bottom();
    // The gap of 8 is repeated in paintEvent, and the two must stay equal. An artist line ending
    // at 88 and a 17 high third line give 113.
    if (m_key.yearGenreLine)
        bottom += 8 + QFontMetricsF(lineFont()).height();
    // Rounded up so that fractional font heights do not clip the last line.
    return int(std::ceil(bottom));
}

void AlbumExpandedPanelMetadataSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const int w = width();
    const QFont title = titleFont(w);
    const QFontMetricsF titleMetrics(title);
    QStringList lines = titleLines(title, w);
    // Reached only when the title needs three lines or more even at its smallest size; titleRect
    // has room for two.
    if (lines.size() > 2) {
        const QString rest = m_key.displayedAlbumTitle.mid(m_key.displayedAlbumTitle.indexOf(lines[1]));
        lines = {lines[0], titleMetrics.elidedText(rest, Qt::ElideRight, w)};
    }
    painter.setFont(title);
    // An unset theme colour is invalid, and the widget's own palette stands in for it, here and
    // for the lines below.
    painter.setPen(m_tokens.foreground.isValid() ? m_tokens.foreground : palette().color(QPalette::WindowText));
    double y = 0;
    for (const QString& line : lines) {
        painter.drawText(QRectF(0, y, w, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line.trimmed());
        // The same step that titleRect adds up, so the text stays inside the rectangle that is
        // hit-tested.
        y += titleMetrics.height() + kTitleLineSpacing;
    }
    const QRectF artist = artistRect(w);
    painter.setFont(artistFont());
    painter.setPen(m_tokens.accent.isValid() ? m_tokens.accent : palette().color(QPalette::Link));
    painter.drawText(artist, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(artistFont()).elidedText(m_key.displayedAlbumArtist, Qt::ElideRight, w));
    if (m_key.yearGenreLine) {
        painter.setFont(lineFont());
        painter.setPen(m_tokens.muted.isValid() ? m_tokens.muted : palette().color(QPalette::PlaceholderText));
        const QRectF line(0, artist.bottom() + 8, w, QFontMetricsF(lineFont()).height());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(lineFont()).elidedText(*m_key.yearGenreLine, Qt::ElideRight, w));
    }
}

// The hit areas run the block's full width, unlike the keyboard stops, which end with the words.
// The 2 point gap between the lines belongs to neither.
AlbumExpandedPanelMetadataSection::Hit AlbumExpandedPanelMetadataSection::hitAt(const QPointF& position) const
{
    // A line without an action is plain text (the artist page comes later).
    if (m_onTitle && titleRect(width()).contains(position))
        return Hit::title;
    if (m_onArtist && artistRect(width()).contains(position))
        return Hit::artist;
    return Hit::none;
}

void AlbumExpandedPanelMetadataSection::mouseMoveEvent(QMouseEvent* event)
{
    if (hitAt(event->position()) == Hit::none)
        unsetCursor();
    else
        setCursor(Qt::PointingHandCursor);
}

void AlbumExpandedPanelMetadataSection::leaveEvent(QEvent*) { unsetCursor(); }

void AlbumExpandedPanelMetadataSection::mousePressEvent(QMouseEvent* event)
{
    // Only remembers which line was pressed; the action waits for the release. Any other button
    // clears it.
    m_pressed = event->button() == Qt::LeftButton ? hitAt(event->position()) : Hit::none;
    event->accept();
}

void AlbumExpandedPanelMetadataSection::mouseReleaseEvent(QMouseEvent* event)
{
    // Cleared on every release, whatever the button, so a stale press cannot pair with a later
    // release.
    const Hit pressed = std::exchange(m_pressed, Hit::none);
    event->accept();
    // A click counts only if it ends on the line where it began; dragging off before letting go
    // cancels it.
    if (event->button() != Qt::LeftButton || pressed == Hit::none || hitAt(event->position()) != pressed)
        return;
    if (pressed == Hit::title && m_onTitle)
        m_onTitle();
    else if (pressed == Hit::artist && m_onArtist)
        m_onArtist();
}

// ---- Tracks section ----

AlbumExpandedPanelTracksSection::AlbumExpandedPanelTracksSection(QWidget* parent)
    : QWidget(parent), m_summary(new QLabel(this)), m_shuffle(new QPushButton(QStringLiteral("Shuffle"), this))
{
    m_summary->setObjectName(QStringLiteral("albumPanelTracksSummary"));
    // Keeps QLabel from guessing that the text is rich text and interpreting markup in it.
    m_summary->setTextFormat(Qt::PlainText);
    m_shuffle->setObjectName(QStringLiteral("albumPanelShuffle"));
    m_shuffle->setFlat(true);
    m_shuffle->setCursor(Qt::PointingHandCursor);
    m_shuffle->setFont(scaled(font(), 1.0, false, QFont::Medium));
    // Reads m_onShuffle at click time, so setOnShuffle can replace the action without
    // reconnecting.
    connect(m_shuffle, &QPushButton::clicked, this, [this] {
        if (m_onShuffle)
            m_onShuffle();
    });
    setAccessibleName(QStringLiteral("Album tracks"));
}

bool AlbumExpandedPanelTracksSection::update(const Key& key, const Content& content, const ListFactory& list)
{
    // Only the key is compared: new content or a new factory under an equal key is dropped, so
    // whatever must trigger a rebuild has to show in the key. m_hasKey lets the first call through
    // even with a default key.
    if (m_hasKey && key == m_key)
        return false;
    m_hasKey = true;
    m_key = key;
    m_content = content;
    m_summary->setText(content.summaryLine);
    m_shuffle->setEnabled(content.state != State::loading && content.shuffleEnabled);
    // The old widgets go at once, not through deleteLater, so this must not be called from inside
    // one of their own event handlers. The pointers are nulled because place, applyTokens and
    // eventFilter test them.
    delete m_skeleton;
    m_skeleton = nullptr;
    delete m_list;
    m_list = nullptr;
    delete m_overflow;
    m_overflow = nullptr;
    if (content.state == State::loading) {
        // One skeleton per column, the rows split as the real rows will be.
        auto* host = new QWidget(this);
        host->setAttribute(Qt::WA_TransparentForMouseEvents);
        const int columns = std::max(1, key.columnCount);
        // Rounds up, so the earlier columns fill first: 7 rows in 2 columns give 4 per column, and
        // the second gets min(4, 7 - 4) = 3.
        const int perColumn = (content.skeletonRows + columns - 1) / columns;
        for (int c = 0; c < columns; ++c)
            (new BrowseTrackListSkeletonView(std::min(perColumn, content.skeletonRows - c * perColumn),
                                             QStringLiteral("Loading tracks"), host))
                ->setTopInset(0);
        m_skeleton = host;
    } else if (content.state == State::loaded && list) {
        // The factory receives this section as parent and may return null; whatever it returns is
        // deleted here on the next rebuild.
        m_list = list(this);
        if (m_list)
            m_list->installEventFilter(this);
        if (content.overflowLink) {
            m_overflow = new QPushButton(*content.overflowLink + QStringLiteral("  \u2197"), this);
            m_overflow->setObjectName(QStringLiteral("albumPanelViewAll"));
            m_overflow->setFlat(true);
            m_overflow->setCursor(Qt::PointingHandCursor);
            m_overflow->setFont(scaled(font(), 1.0, false, QFont::Medium));
            m_overflow->setStyleSheet(QStringLiteral("text-align: left; border: none; padding: 0;"));
            connect(m_overflow, &QPushButton::clicked, this, [this] {
                if (m_onViewAll)
                    m_onViewAll();
            });
        }
    }
    // Made as the tracks come in, the list and "View all" would stand last in the window's Tab order
    // (after the toolbar): Tab goes from Shuffle on to them.
    QWidget* before = m_shuffle;
    // Each widget present is chained after the one before it; with no list, "View all" follows
    // Shuffle directly. The cast gives the braced list a single element type.
    for (QWidget* next : {m_list, static_cast<QWidget*>(m_overflow)})
        if (next) {
            QWidget::setTabOrder(before, next);
            before = next;
        }
    // Runs after the widgets are made, so that a new "View all" button gets the accent colour.
    applyTokens();
    // Children added to a parent that is already visible stay hidden until shown.
    for (QWidget* child : {m_skeleton, m_list, static_cast<QWidget*>(m_overflow)})
        if (child)
            child->show();
    // Placed by hand, since an unchanged size would bring no resize event to do it.
    place(width(), true);
    updateGeometry();
    // Qualified because this class's own update, which takes a key, hides QWidget's.
    QWidget::update();
    // Sent last, when heightForWidth already answers for the new content.
    Q_EMIT contentHeightChanged();
    return true;
}

void AlbumExpandedPanelTracksSection::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    applyTokens();
}

void AlbumExpandedPanelTracksSection::applyTokens()
{
    QPalette muted = m_summary->palette();
    if (m_tokens.muted.isValid())
        muted.setColor(QPalette::WindowText, m_tokens.muted);
    m_summary->setPalette(muted);
    if (m_tokens.foreground.isValid()) {
        // Shuffle waits disabled while the tracks load: its disabled ink stays the theme's muted one.
        QPalette p = m_shuffle->palette();
        p.setColor(QPalette::Active, QPalette::ButtonText, m_tokens.foreground);
        p.setColor(QPalette::Inactive, QPalette::ButtonText, m_tokens.foreground);
        m_shuffle->setPalette(p);
    }
    // The button exists only in the loaded state with an overflow link, hence the test.
    if (m_overflow && m_tokens.accent.isValid()) {
        QPalette p = m_overflow->palette();
        p.setColor(QPalette::ButtonText, m_tokens.accent);
        m_overflow->setPalette(p);
    }
    QWidget::update();
}

// Walks the section from top to bottom and returns its full height; child widgets move only when
// apply is true. Measuring and placing share this one walk so that they cannot disagree. A 28 high
// header and a notice give 28 + 12 + 120 = 160.
int AlbumExpandedPanelTracksSection::place(int width, bool apply) const
{
    const int headerHeight = std::max(m_summary->sizeHint().height(), m_shuffle->sizeHint().height());
    if (apply) {
        const int shuffleWidth = m_shuffle->sizeHint().width();
        m_shuffle->setGeometry(width - shuffleWidth, 0, shuffleWidth, headerHeight);
        // Leaves 8 between the summary and the shuffle button, and goes no lower than zero in a
        // very narrow section.
        m_summary->setGeometry(0, 0, std::max(0, width - shuffleWidth - 8), headerHeight);
    }
    int y = headerHeight + kStackSpacing;
    switch (m_content.state) {
    case State::loading: {
        // Direct children only: a recursive search would also count widgets inside each skeleton
        // as columns. They come in the order they were made, which is left to right.
        const QList<QWidget*> columns = m_skeleton ? m_skeleton->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)
                                                   : QList<QWidget*>{};
        int tallest = 0;
        for (QWidget* column : columns)
            tallest = std::max(tallest, column->sizeHint().height());
        if (apply && m_skeleton) {
            m_skeleton->setGeometry(0, y, width, tallest);
            const int gap = 20;
            // Two columns in 620 are (620 - 20) / 2 = 300 wide each, the second starting at 320.
            // The empty case avoids a division by zero.
            const int columnWidth = columns.isEmpty() ? width : (width - gap * (int(columns.size()) - 1)) / int(columns.size());
            for (int i = 0; i < columns.size(); ++i)
                columns[i]->setGeometry(i * (columnWidth + gap), 0, columnWidth, tallest);
        }
        y += tallest;
        break;
    }
    case State::loaded: {
        if (m_list) {
            // A list whose height depends on its width is asked for this width; any other gives
            // its size hint.
            const int h = m_list->hasHeightForWidth() ? m_list->heightForWidth(width) : m_list->sizeHint().height();
            if (apply)
                m_list->setGeometry(0, y, width, h);
            y += h;
        }
        if (m_overflow) {
            y += kOverflowGap;
            const int h = m_overflow->sizeHint().height();
            if (apply)
                m_overflow->setGeometry(0, y, width, h);
            y += h;
        }
        break;
    }
    case State::empty:
    case State::notLoaded:
        // Only reserves the room; paintEvent draws the notice there, starting from the same header
        // height and spacing.
        y += kNoticeMinHeight;
        break;
    }
    return y;
}

int AlbumExpandedPanelTracksSection::heightForWidth(int width) const { return place(width, false); }

void AlbumExpandedPanelTracksSection::resizeEvent(QResizeEvent*) { place(width(), true); }

bool AlbumExpandedPanelTracksSection::eventFilter(QObject* watched, QEvent* event)
{
    // A list that changes its own height (a new width, rows repainted) moves the sections below.
    if (watched == m_list && (event->type() == QEvent::LayoutRequest))
        Q_EMIT contentHeightChanged();
    // The event is only observed and still reaches the list.
    return QWidget::eventFilter(watched, event);
}

void AlbumExpandedPanelTracksSection::paintEvent(QPaintEvent*)
{
    // In the other two states child widgets fill this area, so there is nothing to paint.
    if (m_content.state != State::empty && m_content.state != State::notLoaded)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // place gives both header widgets the same height, so this matches the offset used there.
    const int top = std::max(m_summary->height(), m_shuffle->height()) + kStackSpacing;
    const QRectF area(0, top, width(), kNoticeMinHeight);
    const QColor muted = m_tokens.muted.isValid() ? m_tokens.muted : palette().color(QPalette::PlaceholderText);
    const QColor ink = m_tokens.foreground.isValid() ? m_tokens.foreground : palette().color(QPalette::WindowText);
    // The symbol: a warning triangle for a failed load, a note list for an empty album.
    const QPointF centre(area.center().x(), area.top() + 26);
    painter.setPen(QPen(muted, 2));
    painter.setBrush(Qt::NoBrush);
    if (m_content.state == State::notLoaded) {
        // The triangle reaches from 12 to 38 below the area's top, clear of the title, which
        // starts at 48.
        QPolygonF triangle({centre + QPointF(0, -14), centre + QPointF(15, 12), centre + QPointF(-15, 12)});
        painter.drawPolygon(triangle);
        // This short stroke and the point below it form the exclamation mark.
        painter.drawLine(centre + QPointF(0, -4), centre + QPointF(0, 4));
        painter.drawPoint(centre + QPointF(0, 8));
    } else {
        for (int i = 0; i < 3; ++i)
            painter.drawLine(centre + QPointF(-12, -8 + i * 8), centre + QPointF(10, -8 + i * 8));
    }
    QFont title = scaled(font(), 1.25, true);
    painter.setFont(title);
    painter.setPen(ink);
    const double titleHeight = QFontMetricsF(title).height();
    painter.drawText(QRectF(area.left(), area.top() + 48, area.width(), titleHeight), Qt::AlignCenter,
                     m_content.noticeTitle);
    painter.setFont(font());
    painter.setPen(muted);
    painter.drawText(QRectF(area.left() + 24, area.top() + 52 + titleHeight, area.width() - 48, area.bottom()),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_content.noticeDescription);
}

} // namespace kavro
