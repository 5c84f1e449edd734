/*
 * Arranges the title, playback buttons, menu button and subtitle by hand, without a Qt layout.
 * place works out the whole arrangement for a given width without changing a widget:
 * heightForWidth and the size hints take its height, and relayout applies it to the children at
 * the present width. The form is chosen by comparing the ideal inline width with the width on
 * offer. Changing the title or subtitle ends in relayout, and so does the constructor, once the
 * children exist.
 */
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"

#include <algorithm>
#include <cmath>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>

#include "KavroApp/Browse/BrowseMenuFilledOnShow.h"
#include "KavroApp/Browse/GenreContextMenu.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace {

// Used for the line height as well as by TitleText for measuring and painting, so these agree for
// a given size.
QFont headlineTitleFont(double size)
{
    return ThemeStyles::font(size, QFont::Bold);
}

} // namespace

// ---- BrowseHeadlineLayout ----

double BrowseHeadlineLayout::inlineIdealWidth(const Widths& widths)
{
    // A title of 200, a cluster of 220 and a menu of 50 need 470 plus three kSpacing gaps and
    // kInlineSpacerMin. Without the menu, its width and one gap drop out.
    double width = widths.title + kSpacing + widths.cluster + kSpacing + kInlineSpacerMin;
    if (widths.menu > 0)
        width += kSpacing + widths.menu;
    return width;
}

BrowseHeadlineLayout::Form BrowseHeadlineLayout::form(const Widths& widths, double offeredWidth)
{
    // Without buttons there is nothing to stack, so the form is titleOnly even when the title does
    // not fit.
    if (widths.cluster <= 0)
        return Form::titleOnly;
    // An exact fit still counts as inline, so the width that sizeHint proposes does not fall back
    // to stacked.
    return inlineIdealWidth(widths) <= offeredWidth ? Form::inlineRow : Form::stacked;
}

double BrowseHeadlineLayout::lineHeight(double titleSize)
{
    const QFontMetricsF metrics(headlineTitleFont(titleSize));
    // Qt's descent is positive: the three add up to the whole line box.
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading());
}

double BrowseHeadlineLayout::rowHeight(double measuredTitleHeight, double lineHeight)
{
    // Keeps the buttons one line tall when the title wraps. For a line height of 40 the limit is
    // 60: a measured 42 is used as it is, while 80 (two lines) or 0 (not yet measured) gives 40.
    return measuredTitleHeight > 0 && measuredTitleHeight <= 1.5 * lineHeight ? measuredTitleHeight : lineHeight;
}

// ---- Menu content ----

QList<TrackListMenuItem> BrowseHeadlineMenuContent::items(LibraryModel& model, PlaybackEngine* playback,
                                                          const std::optional<BrowseHeadlineMenuSubject>& subject)
{
    if (!subject)
        return {};
    // Copied so that the toggle below owns its genre name and does not refer back to the subject.
    const QString genre = subject->genre;
    GenreContextMenu::Inputs inputs;
    inputs.genreName = genre;
    inputs.isPinned = model.pinnedGenreNames().contains(genre);
    // Looks the pin state up again when triggered, because isPinned only holds the state at the
    // time the items were built. The model is captured as a bare pointer and has to outlive the
    // items.
    inputs.onTogglePin = [model = &model, genre] {
        if (model->pinnedGenreNames().contains(genre))
            model->unpinGenre(genre);
        else
            model->pinGenre(genre);
    };
    return GenreContextMenu::items(model, playback, inputs);
}

BrowseHeadlineMenuButton::BrowseHeadlineMenuButton(const QString& accessibilityLabel, double rowHeight,
                                                   std::function<QList<TrackListMenuItem>()> content,
                                                   MotionPreference& motion, QWidget* parent)
    : BrowseHeadlineCapsuleButton(QString(), QStringLiteral("ellipsis"), kHorizontalPadding, true, rowHeight, motion, parent)
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("headlineMenu"));
    setAccessibleName(accessibilityLabel);
    setToolTip(accessibilityLabel);
    m_menu->setWindowTitle(accessibilityLabel);
    // A missing content function gives an empty list, as calling an empty std::function would
    // throw.
    fillMenuOnShow(m_menu, [content = std::move(content)] { return content ? content() : QList<TrackListMenuItem>(); });
    // setMenu does not take ownership; the menu is freed as a child of this button.
    setMenu(m_menu);
}

// ---- Title text ----

// The title in the bold headline font: two lines at most, the second cut with an ellipsis.
class BrowseHeadlineTitleRow::TitleText final : public QWidget {
public:
    TitleText(const QString& text, double size, QWidget* parent) : QWidget(parent), m_text(text), m_font(headlineTitleFont(size))
    {
        // The title is only painted, so the accessible name is what assistive technology can read.
        setAccessibleName(text);
    }

    // Only repaints. The new text may need another width or height, so the caller has to lay the
    // row out again, as setTitle does.
    void setText(const QString& text)
    {
        m_text = text;
        setAccessibleName(text);
        update();
    }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    // Rounded up, so that laying the title out at this width does not wrap it for a fraction of a
    // point.
    double idealWidth() const { return std::ceil(QFontMetricsF(m_font).horizontalAdvance(m_text)); }
    // The lines shown at the width.
    QStringList lines(double width) const
    {
        QTextLayout layout(m_text, m_font);
        QTextOption option;
        // Breaks between words where possible and inside a word only when it is wider than the
        // line.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList shown;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The layout has created the second line only to learn where it starts. If the first
            // line takes 10 characters, everything from index 10 on is cut to fit here, and no
            // third line is made.
            if (shown.size() == 1) {
                // The rest of the title goes on the second line, cut at its tail.
                const QString rest = m_text.mid(line.textStart()).trimmed();
                shown.append(QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, width));
                break;
            }
            // Trimming drops the space left at the wrap point.
            shown.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return shown;
    }
    double heightFor(double width) const
    {
        // Counts at least one line, so an empty title still has a height; a title that would fill
        // three lines measures two.
        return std::max<qsizetype>(lines(width).size(), 1) * QFontMetricsF(m_font).lineSpacing();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(m_font);
        painter.setPen(m_color);
        const QFontMetricsF metrics(m_font);
        double y = 0;
        // Wraps afresh at the widget's actual width, using the same function that measured the
        // height.
        for (const QString& line : lines(width())) {
            // Drawing at a point sets the baseline, so the ascent is added to the line's top.
            painter.drawText(QPointF(0, y + metrics.ascent()), line);
            y += metrics.lineSpacing();
        }
    }

private:
    QString m_text;
    QFont m_font;
    QColor m_color = Qt::black;
};

// ---- BrowseHeadlineTitleRow ----

struct BrowseHeadlineTitleRow::Placement {
    // Rectangles of absent parts stay empty. Coordinates are fractional and relative to this row's
    // top left corner; relayout rounds them.
    BrowseHeadlineLayout::Form form = BrowseHeadlineLayout::Form::titleOnly;
    QRectF title;
    QRectF cluster;
    QRectF menu;
    QRectF subtitle;
    double titleHeight = 0;
    double rowHeight = 0;
    double height = 0;
};

BrowseHeadlineTitleRow::BrowseHeadlineTitleRow(Inputs inputs, QWidget* parent)
    : BrowseHeadlineTitleRow(std::move(inputs), MotionPreference::system(), parent)
{
}

BrowseHeadlineTitleRow::BrowseHeadlineTitleRow(Inputs inputs, MotionPreference& motion, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_titleText(new TitleText(m_inputs.title, m_inputs.titleSize, this))
    , m_subtitle(new QLabel(this))
{
    setObjectName(QStringLiteral("browseHeadline"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth, which is needed because the height depends on
    // wrapping and on the form.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // Before the title is measured the buttons take one line of the title font.
    const double line = BrowseHeadlineLayout::lineHeight(m_inputs.titleSize);
    // A button exists only if its callback is set, so later code tests both pointers. With neither
    // callback there is no cluster and its width stays 0, which selects titleOnly.
    if (m_inputs.onPlay || m_inputs.onShuffle) {
        m_cluster = new QWidget(this);
        if (m_inputs.onPlay)
            m_play = new BrowseHeadlinePlaybackButton(QStringLiteral("Play"), QStringLiteral("play.fill"),
                                                      QStringLiteral("Play ") + m_inputs.title, m_inputs.playbackEnabled,
                                                      line, m_inputs.onPlay, motion, m_cluster);
        if (m_inputs.onShuffle)
            m_shuffle = new BrowseHeadlinePlaybackButton(QStringLiteral("Shuffle All"), QStringLiteral("shuffle"),
                                                         QStringLiteral("Shuffle all, ") + m_inputs.title,
                                                         m_inputs.playbackEnabled, line, m_inputs.onShuffle, motion, m_cluster);
    }
    if (m_inputs.showsMenu)
        m_menu = new BrowseHeadlineMenuButton(m_inputs.menuAccessibilityLabel, line, m_inputs.menuContent, motion, this);

    m_subtitle->setFont(ThemeStyles::font(TextStyle::Subheadline));
    m_subtitle->setWordWrap(true);
    m_subtitle->setText(m_inputs.subtitle);
    m_subtitle->setVisible(!m_inputs.subtitle.isEmpty());
    // Has to come last, as it measures and places the children created above.
    relayout();
}

QWidget& BrowseHeadlineTitleRow::titleText() const noexcept
{
    // Handed out as a plain QWidget because TitleText is defined only in this source file.
    return *m_titleText;
}

void BrowseHeadlineTitleRow::setTitle(const QString& title)
{
    if (title == m_inputs.title)
        return;
    m_inputs.title = title;
    m_titleText->setText(title);
    // The visible labels stay fixed; only the spoken names carry the title.
    if (m_play)
        m_play->setAccessibleName(QStringLiteral("Play ") + title);
    if (m_shuffle)
        m_shuffle->setAccessibleName(QStringLiteral("Shuffle all, ") + title);
    // Needed even if the height stays the same, because the ideal width in sizeHint follows the
    // title, and relayout asks for a new layout only when the height differs.
    updateGeometry();
    relayout();
}

void BrowseHeadlineTitleRow::setSubtitle(const QString& subtitle)
{
    if (subtitle == m_inputs.subtitle)
        return;
    const bool hadLine = !m_inputs.subtitle.isEmpty();
    m_inputs.subtitle = subtitle;
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    // Covers the subtitle line appearing or going away. A subtitle that merely wraps to a
    // different number of lines is caught by the height check in relayout.
    if (hadLine != !subtitle.isEmpty())
        updateGeometry();
    relayout();
}

void BrowseHeadlineTitleRow::setPlaybackEnabled(bool enabled)
{
    m_inputs.playbackEnabled = enabled;
    // The menu button is left out: it stays usable when playback is not available.
    for (BrowseHeadlinePlaybackButton* button : {m_play, m_shuffle})
        if (button)
            button->setEnabled(enabled);
}

void BrowseHeadlineTitleRow::setTokens(const ThemeTokens& tokens, ColorScheme scheme)
{
    // Pure white or black, not a theme colour: the headline reads the same over every preset.
    m_titleText->setColor(scheme == ColorScheme::Dark ? QColor(Qt::white) : QColor(Qt::black));
    // Starts from the label's present palette so that its other colours are kept.
    QPalette muted = m_subtitle->palette();
    muted.setColor(QPalette::WindowText, tokens.muted);
    m_subtitle->setPalette(muted);
    // The list names the base type because the pointers have different classes; missing buttons
    // are null and skipped.
    for (BrowseHeadlineCapsuleButton* button : std::initializer_list<BrowseHeadlineCapsuleButton*>{m_play, m_shuffle, m_menu})
        if (button)
            button->setTokens(tokens);
}

void BrowseHeadlineTitleRow::setTokens(const ThemeTokens& tokens)
{
    // Derives the scheme from the background: a lightness of 0.1 counts as dark and gives a white
    // title, while exactly 0.5 counts as light.
    setTokens(tokens, tokens.background.lightnessF() < 0.5 ? ColorScheme::Dark : ColorScheme::Light);
}

double BrowseHeadlineTitleRow::rowHeight() const
{
    // Uses the title height stored by the last relayout and does not measure again.
    return BrowseHeadlineLayout::rowHeight(m_titleHeight, BrowseHeadlineLayout::lineHeight(m_inputs.titleSize));
}

BrowseHeadlineLayout::Widths BrowseHeadlineTitleRow::widths() const
{
    BrowseHeadlineLayout::Widths widths;
    widths.title = m_titleText->idealWidth();
    if (m_play)
        widths.cluster += m_play->sizeHint().width();
    if (m_shuffle)
        widths.cluster += m_shuffle->sizeHint().width();
    // The gap counts only between two buttons: widths of 117 and 160 give 277 plus
    // kClusterSpacing, while a single button adds no gap.
    if (m_play && m_shuffle)
        widths.cluster += BrowseHeadlineLayout::kClusterSpacing;
    if (m_menu)
        widths.menu = m_menu->sizeHint().width();
    return widths;
}

BrowseHeadlineTitleRow::Placement BrowseHeadlineTitleRow::place(double width) const
{
    using Layout = BrowseHeadlineLayout;
    const Layout::Widths w = widths();
    Placement p;
    p.form = Layout::form(w, width);
    double titleWidth = w.title;
    if (p.form == Layout::Form::inlineRow) {
        // The inline form has room for the whole title, so it is measured at its ideal width.
        p.titleHeight = m_titleText->heightFor(titleWidth);
    } else {
        // Title, a spacer of at least 8 points and the menu share the first row.
        double room = width - Layout::kSpacing - Layout::kTitleSpacerMin;
        if (m_menu)
            room -= Layout::kSpacing + w.menu;
        // A short title keeps its ideal width. On a very narrow row the room can be negative, so
        // the floor of 1 leaves the text a width to wrap at.
        titleWidth = std::max(1.0, std::min(w.title, room));
        p.titleHeight = m_titleText->heightFor(titleWidth);
    }
    p.rowHeight = Layout::rowHeight(p.titleHeight, Layout::lineHeight(m_inputs.titleSize));
    // The row is as tall as its tallest part and the rest is centred in it: a two-line title of 80
    // with buttons of 40 puts the menu at y = 20.
    const double firstRow = std::max(p.titleHeight, p.rowHeight);
    p.title = QRectF(0, (firstRow - p.titleHeight) / 2, titleWidth, p.titleHeight);
    if (m_menu)
        p.menu = QRectF(width - w.menu, (firstRow - p.rowHeight) / 2, w.menu, p.rowHeight);
    double bottom = firstRow;
    if (p.form == Layout::Form::inlineRow) {
        p.cluster = QRectF(titleWidth + Layout::kSpacing, (firstRow - p.rowHeight) / 2, w.cluster, p.rowHeight);
    } else if (p.form == Layout::Form::stacked) {
        p.cluster = QRectF(0, firstRow + Layout::kStackedSpacing, w.cluster, p.rowHeight);
        bottom = p.cluster.bottom();
    }
    if (!m_inputs.subtitle.isEmpty()) {
        // QLabel takes a whole number of points, and the floor of 1 covers a row that has no width
        // yet.
        const double subtitleHeight = m_subtitle->heightForWidth(std::max(1, int(width)));
        p.subtitle = QRectF(0, bottom + Layout::kSubtitleSpacing, width, subtitleHeight);
        bottom = p.subtitle.bottom();
    }
    p.height = bottom;
    return p;
}

void BrowseHeadlineTitleRow::relayout()
{
    const Placement p = place(width());
    m_form = p.form;
    // Stored for rowHeight(), which reads it between layouts.
    m_titleHeight = p.titleHeight;
    const auto snap = [](const QRectF& rect) {
        // Positions round down and sizes round up, each separately: x 10.6 with width 20.2 becomes
        // 10 and 21. The title therefore never gets less width than it was measured with.
        return QRect(int(std::floor(rect.x())), int(std::floor(rect.y())), int(std::ceil(rect.width())), int(std::ceil(rect.height())));
    };
    m_titleText->setGeometry(snap(p.title));
    for (BrowseHeadlineCapsuleButton* button : std::initializer_list<BrowseHeadlineCapsuleButton*>{m_play, m_shuffle, m_menu})
        if (button)
            button->setRowHeight(p.rowHeight);
    if (m_cluster) {
        m_cluster->setVisible(p.form != BrowseHeadlineLayout::Form::titleOnly);
        m_cluster->setGeometry(snap(p.cluster));
        int x = 0;
        for (BrowseHeadlinePlaybackButton* button : {m_play, m_shuffle})
            if (button) {
                // Positions are relative to m_cluster, so the first button present starts at 0,
                // even when it is Shuffle.
                button->move(x, 0);
                x += button->width() + int(BrowseHeadlineLayout::kClusterSpacing);
            }
    }
    // Only moved, since setRowHeight above keeps the button at its own fixed size.
    if (m_menu)
        m_menu->move(snap(p.menu).topLeft());
    if (!m_inputs.subtitle.isEmpty())
        m_subtitle->setGeometry(snap(p.subtitle));
    // resizeEvent also leads here, so a new layout is requested only if the present height does
    // not fit the content.
    if (int(std::ceil(p.height)) != height())
        updateGeometry();
}

int BrowseHeadlineTitleRow::heightForWidth(int width) const
{
    // Works for widths the row does not have, and leaves m_form and m_titleHeight untouched.
    return int(std::ceil(place(width).height));
}

QSize BrowseHeadlineTitleRow::sizeHint() const
{
    // Rounded up so the inline row fits at its own hint: an ideal width of 512.3 asks for 513.
    const int width = int(std::ceil(BrowseHeadlineLayout::inlineIdealWidth(widths())));
    return {width, heightForWidth(width)};
}

QSize BrowseHeadlineTitleRow::minimumSizeHint() const
{
    // The zero width lets a parent squeeze the row below its inline width, where the buttons move
    // under the title. The height is the one needed at the present width.
    return {0, heightForWidth(std::max(width(), 1))};
}

void BrowseHeadlineTitleRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace kavro
