/*
 * Runs a modal dialog that turns the user's choices into one playlist rule. The constructor builds
 * the fixed frame (header, scroll area, footer) and calls showStep, which swaps the scrolled
 * content for the category grid or for one category's controls. Those controls write into the
 * shared slots in m_choices, and refresh reads the slots back into cards, chips, stars and the
 * primary button. submit builds the rule from the slots, passes it to the callback and closes.
 * Pointers to the current step's widgets are reset on each showStep, before new ones are built.
 */
#include "KavroApp/Playlists/SmartPlaylistFilterPickerView.h"
#include "KavroApp/Support/ChosenOptionGroup.h"
#include "KavroApp/Support/DialogChrome.h"

#include <algorithm>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Chrome/PlaylistPageChrome.h"
#include "KavroApp/Playlists/SmartPlaylistCardGridLayout.h"
#include "KavroApp/Playlists/SmartPlaylistCards.h"
#include "KavroApp/Playlists/SmartPlaylistRuleSummaryFormatter.h"
#include "KavroApp/Support/FlowLayout.h"
#include "KavroApp/Playlists/SmartPlaylistSurface.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

namespace kavro {

namespace {

using Category = SmartPlaylistFilterCategory;

// Shared by the card grids and the vertical stack, so a change here moves both.
constexpr int kGap = 12;
// Length of the fade between steps; showStep multiplies it by 1000 for Qt, so 0.2 becomes 200
// milliseconds.
constexpr double kStepSeconds = 0.2;

// A genre name on a capsule; selected while it names the genre text.
class PickerGenreChip final : public QAbstractButton {
public:
    PickerGenreChip(const QString& name, QWidget* parent) : QAbstractButton(parent)
    {
        setText(name);
        setObjectName(QStringLiteral("SmartPlaylistGenreChip"));
        setAccessibleName(name);
        setCheckable(true);
        setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
        // A fixed policy keeps the chip at its sizeHint, so the capsule hugs the name instead of
        // stretching.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        pointerHandContinuousHover(this);
    }
    void setTokens(const ThemeTokens& tokens)
    {
        m_tokens = tokens;
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // 12 pixels either side of the name, 8 above and below. A name 50 wide in a font 15 high
        // gives 74 by 31, and paintEvent rounds that by half its height, 15.5.
        return QSize(metrics.horizontalAdvance(text()) + 24, metrics.height() + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRectF capsule(rect());
        const double radius = capsule.height() / 2;
        // refresh sets the checked state by comparing the name with the genre text, so a typed
        // name lights its chip too.
        if (isChecked())
            SmartPlaylistSurface::paint(painter, capsule, radius, withOpacity(m_tokens.accent, 0.18), withOpacity(m_tokens.accent, 0.75));
        else
            SmartPlaylistSurface::paint(painter, capsule, radius, m_tokens.surface, withOpacity(m_tokens.border, 0.55));
        painter.setPen(m_tokens.foreground);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Default-constructed until applyTokens passes the theme, which showStep does before the chip
    // is first painted.
    ThemeTokens m_tokens;
};

// Button n of the rating step: n stars; accent up to the minimum, the chosen one filled.
class PickerStarButton final : public QAbstractButton {
public:
    PickerStarButton(int stars, QWidget* parent) : QAbstractButton(parent), m_stars(stars)
    {
        setObjectName(QStringLiteral("SmartPlaylistRatingButton"));
        setAccessibleName(stars == 1 ? QStringLiteral("At least 1 star") : QStringLiteral("At least %1 stars").arg(stars));
        setCheckable(true); // checked while it is the minimum; the step sets it after each press
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        pointerHandContinuousHover(this);
    }
    int stars() const { return m_stars; }
    // Takes the minimum of the whole row, not a flag for this button, because the star colour
    // depends on both numbers. A minimum of 0 matches no button, so nothing is lit or checked.
    void setState(int minimum, const ThemeTokens& tokens)
    {
        m_minimum = minimum;
        m_tokens = tokens;
        // A press on a checkable button has already flipped its state. This puts it back in line,
        // so pressing the chosen button again leaves it chosen.
        setChecked(minimum == m_stars);
        update();
    }
    QSize sizeHint() const override
    {
        const int side = symbolSide();
        // Stars, 4 pixel gaps between them and 12 pixels at each end. Three stars of side 16 need
        // 48 + 8 + 24 = 80 across and 36 down.
        return QSize(m_stars * side + (m_stars - 1) * 4 + 24, side + 20);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const bool chosen = m_minimum == m_stars;
        const QColor fill = chosen ? withOpacity(m_tokens.accent, 0.12) : m_tokens.surface;
        const QColor outline = chosen ? withOpacity(m_tokens.accent, 0.7) : withOpacity(m_tokens.border, 0.5);
        SmartPlaylistSurface::paint(painter, QRectF(rect()), 10, fill, outline);
        // With a minimum of 3, buttons 1, 2 and 3 draw accent stars and 4 and 5 muted ones, while
        // the tinted background goes to button 3 alone.
        const QColor starColour = m_stars <= m_minimum ? m_tokens.accent : m_tokens.muted;
        const int side = symbolSide();
        const QPixmap star = ThemeAssets::symbolPixmap(QStringLiteral("star.fill"), side, starColour, devicePixelRatioF());
        // Starts at the left padding counted in sizeHint and steps by the same 4 pixel gap; the
        // two have to change together or the stars sit off centre.
        int x = 12;
        for (int i = 0; i < m_stars; ++i, x += side + 4)
            painter.drawPixmap(x, (height() - side) / 2, star);
    }

private:
    // Measuring and painting both call this, so they agree on the star size.
    static int symbolSide() { return ThemeStyles::metrics(TextStyle::Body).pixelSize; }
    int m_stars;
    int m_minimum = 0;
    ThemeTokens m_tokens;
};

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::DemiBold));
    return label;
}

// Returns the widget and hands its layout back through the out parameter. With a null parent the
// widget belongs to the caller until a layout adopts it.
QWidget* column(QWidget* parent, int spacing, QVBoxLayout** layout)
{
    auto* widget = new QWidget(parent);
    *layout = new QVBoxLayout(widget);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(spacing);
    return widget;
}

} // namespace

// Order matters: applyTokens, showStep and refresh use the header, scroll area and buttons without
// null checks, so these must exist before the calls at the end. The motion preference is kept by
// reference and has to outlive the dialog.
SmartPlaylistFilterPickerView::SmartPlaylistFilterPickerView(Mode mode, QStringList genreNames, Submit onSubmit,
                                                             const ThemeTokens& tokens, MotionPreference& motion,
                                                             QWidget* parent)
    : QDialog(parent)
    , m_mode(std::move(mode))
    , m_genreNames(std::move(genreNames))
    , m_onSubmit(std::move(onSubmit))
    , m_tokens(tokens)
    , m_motion(motion)
{
    setObjectName(QStringLiteral("SmartPlaylistFilterPicker"));
    setWindowTitle(m_mode.isEdit() ? QStringLiteral("Edit Filter") : QStringLiteral("Add Filter"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    if (m_mode.isEdit()) {
        // The edited rule keeps its id, whatever category the user ends in.
        m_choices.editingRuleID = m_mode.editing->id;
        m_choices.apply(*m_mode.editing);
        // A rule that maps to no category opens on genre, so editing starts on a step and not on
        // the grid.
        m_step = smartPlaylistFilterCategory(*m_mode.editing).value_or(Category::genre);
    } else {
        // Stays empty when no category was given, and showStep then draws the grid.
        m_step = m_mode.preselected;
    }

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(24, 18, 24, 18);
    headerColumn->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_back = new QToolButton(header);
    m_back->setObjectName(QStringLiteral("SmartPlaylistFilterPickerBack"));
    m_back->setAccessibleName(QStringLiteral("Back"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFont(ThemeStyles::font(TextStyle::Body, QFont::DemiBold));
    connect(m_back, &QToolButton::clicked, this, &SmartPlaylistFilterPickerView::goBack);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("SmartPlaylistFilterPickerTitle"));
    m_title->setFont(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold));
    titleRow->addWidget(m_back);
    titleRow->addWidget(m_title, 1);
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("SmartPlaylistFilterPickerSubtitle"));
    m_subtitle->setFont(ThemeStyles::font(TextStyle::Subheadline));
    m_subtitle->setWordWrap(true);
    headerColumn->addLayout(titleRow);
    headerColumn->addWidget(m_subtitle);
    page->addWidget(header);

    // Each line is recorded in m_dividers so that applyTokens can colour it.
    const auto divider = [this] {
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setObjectName(QStringLiteral("SmartPlaylistFilterPickerDivider"));
        line->setAutoFillBackground(true);
        m_dividers.append(line);
        return line;
    };
    page->addWidget(divider());
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("SmartPlaylistFilterPickerScroll"));
    // The content follows the viewport's width, so grids and wrapped labels reflow and no
    // horizontal bar is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->addWidget(m_scroll, 1);
    page->addWidget(divider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(24, 14, 24, 14);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("SmartPlaylistFilterPickerCancel"));
    // A push button in a dialog is auto-default unless told otherwise, and would take the Enter
    // key from the primary button when focused.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_primary = new QPushButton(m_mode.isEdit() ? QStringLiteral("Save filter") : QStringLiteral("Add filter"), this);
    m_primary->setObjectName(QStringLiteral("SmartPlaylistFilterPickerSubmit"));
    // Enter in the text field presses this button while it is visible and enabled.
    m_primary->setDefault(true);
    connect(m_primary, &QPushButton::clicked, this, &SmartPlaylistFilterPickerView::submit);
    footer->addWidget(m_cancel);
    footer->addStretch(1);
    footer->addWidget(m_primary);
    page->addLayout(footer);

    resize(840, 640);
    DialogChrome::apply(this);
    applyTokens();
    // Runs before the dialog is visible, so the first step appears without a fade.
    showStep();
}

SmartPlaylistFilterPickerView::~SmartPlaylistFilterPickerView() = default;

// False on the grid, where no category is chosen. refresh uses the result to enable the primary
// button and submit checks it again, so a blank text is stopped on both paths.
bool SmartPlaylistFilterPickerView::canSubmit() const
{
    if (!m_step)
        return false;
    switch (*m_step) {
    case Category::genre: return !m_choices.genreText.trimmed().isEmpty();
    case Category::artist: return !m_choices.artistText.trimmed().isEmpty();
    case Category::album: return !m_choices.albumText.trimmed().isEmpty();
    case Category::search: return !m_choices.searchText.trimmed().isEmpty();
    // A category added later lands here too and can be submitted at once, so one that needs a text
    // must get its own case above.
    default: return true;
    }
}

// Changes the step alone. The slots are not touched, so choices made earlier in this dialog are
// still there.
void SmartPlaylistFilterPickerView::chooseCategory(SmartPlaylistFilterCategory category)
{
    m_step = category;
    showStep();
}

void SmartPlaylistFilterPickerView::goBack()
{
    if (!m_step)
        return;
    // An empty step means the grid. The left category's slot survives, and opening it again shows
    // the same values.
    m_step.reset();
    showStep();
}

void SmartPlaylistFilterPickerView::submit()
{
    if (!canSubmit() || m_submitted)
        return;
    // Set before the callback, so a second press or a callback that reenters submit cannot hand
    // over another rule.
    m_submitted = true;
    // canSubmit has already established that m_step holds a category, so it can be dereferenced.
    const SmartPlaylistRule rule = m_choices.builtRule(*m_step);
    // Calling an empty std::function throws, so a picker without a callback skips the call and
    // just closes.
    if (m_onSubmit)
        m_onSubmit(rule);
    accept();
}

// Rebuilds the whole step instead of updating it. The order is fixed: forget the old widgets,
// build the new content, put it into the scroll area, colour it, and then refresh its state.
void SmartPlaylistFilterPickerView::showStep()
{
    // These lists point into the content that is about to go. An entry left behind would dangle
    // once that is deleted, and refresh and applyTokens would still use it.
    m_cards.clear();
    m_selectable.clear();
    m_chips.clear();
    m_stars.clear();
    m_field = nullptr;
    m_textCard = nullptr;
    // The old step may still be running the press that chose this one: it goes later.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        // takeWidget hands ownership to the caller, so without this the old content would leak.
        old->deleteLater();
    }
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("SmartPlaylistFilterPickerContent"));
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    // Stays null on the grid and on steps whose controls can express the current rule. The
    // sentence is composed once; refresh later shows or hides the label without rewriting it.
    m_keptLine = nullptr;
    if (m_step)
        if (const SmartPlaylistRule* kept = m_choices.unsaidRule(*m_step)) {
            // Shown as it is: saving keeps it, choosing below replaces it.
            m_keptLine = new QLabel(QStringLiteral("Now \u201C%1\u201D. Saving keeps it; a choice below replaces it.")
                                        .arg(SmartPlaylistRuleSummaryFormatter::summary(*kept)),
                                    content);
            m_keptLine->setObjectName(QStringLiteral("SmartPlaylistKeptRule"));
            m_keptLine->setWordWrap(true);
            layout->addWidget(m_keptLine);
        }
    // The builders return widgets without a parent. Adding them to this layout gives them to
    // content, which deletes them with the step.
    layout->addWidget(m_step ? buildStep(*m_step) : buildCategoryGrid());
    // Takes up the spare height, so a short step stays at the top.
    layout->addStretch(1);
    m_scroll->setWidget(content);

    m_back->setVisible(m_step.has_value());
    m_title->setText(m_step ? title(*m_step) : QStringLiteral("What should match?"));
    m_subtitle->setText(m_step ? subtitle(*m_step)
                               : QStringLiteral("Pick one card to start. You can add more filters afterward."));
    m_primary->setVisible(m_step.has_value());
    // Has to follow setWidget, which turns on the content's background fill, since applyTokens
    // turns it off again. Stars are not coloured there; refresh passes them the tokens along with
    // the minimum.
    applyTokens();
    refresh();
    // Genre, artist, album and search have a field, and typing can begin there at once.
    if (m_field)
        m_field->setFocus();

    // Steps ease in, at once under reduced motion.
    if (!m_motion.reduceMotion() && isVisible()) {
        // The effect, the animation and the finished handler are all tied to content, so a step
        // replaced in the middle of its fade takes them with it.
        auto* fade = new QGraphicsOpacityEffect(content);
        content->setGraphicsEffect(fade);
        auto* animation = new QPropertyAnimation(fade, "opacity", content);
        animation->setDuration(int(kStepSeconds * 1000));
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // Clearing the effect deletes it and lets the opaque content paint directly again.
        connect(animation, &QPropertyAnimation::finished, content, [content] { content->setGraphicsEffect(nullptr); });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

// The cards go into m_cards for colouring but not into m_selectable, as a press on one leaves the
// grid and none stays chosen.
QWidget* SmartPlaylistFilterPickerView::buildCategoryGrid()
{
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("SmartPlaylistCategoryGrid"));
    auto* layout = new SmartPlaylistCardGridLayout(SmartPlaylistCardGridLayout::adaptive(200, kGap), kGap, grid);
    for (const Category category : allSmartPlaylistFilterCategories()) {
        auto* card = new SmartPlaylistDecisionCard(title(category), subtitle(category), symbol(category),
                                                   [this, category] { chooseCategory(category); }, m_motion, grid);
        card->setObjectName(QStringLiteral("SmartPlaylistCategoryCard"));
        layout->addWidget(card);
        m_cards.append(card);
    }
    return grid;
}

// Serves the mood, tempo, favourites, recent-play and play-count steps. The two functions know
// options by position, so index i has to mean the same option in cards, selected and choose. The
// lambdas copy them, because they run after this call has returned.
QWidget* SmartPlaylistFilterPickerView::buildChoiceCards(const QList<SmartPlaylistChoiceCard>& cards,
                                                         const std::function<bool(int)>& selected,
                                                         const std::function<void(int)>& choose,
                                                         std::optional<double> minimumColumnWidth)
{
    auto* holder = new QWidget;
    QList<SmartPlaylistSelectableCard*> built;
    for (int i = 0; i < cards.size(); ++i) {
        const SmartPlaylistChoiceCard& shown = cards.at(i);
        auto* card = new SmartPlaylistSelectableCard(shown.title, shown.subtitle, shown.symbol,
                                                     !(m_step && m_choices.unsaidRule(*m_step)) && selected(i),
                                                     [this, choose, i] {
                                                         // The press gives up the kept rule before storing
                                                         // its own choice. refresh then asks all the cards
                                                         // again, which also unselects the previous one.
                                                         m_choices.keptRule.reset();
                                                         choose(i);
                                                         refresh();
                                                     },
                                                     m_motion, holder);
        card->setObjectName(QStringLiteral("SmartPlaylistChoiceCard"));
        built.append(card);
        m_cards.append(card);
        // A kept rule no card says leaves every card unselected.
        m_selectable.append({card, [this, selected, i] { return !(m_step && m_choices.unsaidRule(*m_step)) && selected(i); }});
    }
    QLayout* layout = nullptr;
    if (minimumColumnWidth) {
        // Columns narrow enough to cut a title ("Energetic", "Melancholic") are widened to fit it.
        double fitting = *minimumColumnWidth;
        // Starts at the given minimum and can only grow: with 140 asked for and a widest title
        // needing 156, the layout is given 156.
        for (const SmartPlaylistSelectableCard* card : std::as_const(built))
            fitting = std::max(fitting, double(card->titleFittingWidth()));
        layout = new SmartPlaylistCardGridLayout(SmartPlaylistCardGridLayout::adaptive(fitting, kGap), kGap, holder);
    } else {
        auto* stack = new QVBoxLayout(holder);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(kGap);
        layout = stack;
    }
    for (SmartPlaylistSelectableCard* card : std::as_const(built))
        layout->addWidget(card);
    // One of many: read as options, one Tab stop on the chosen card, the arrows walk and choose.
    auto* options = new QButtonGroup(holder);
    // An exclusive group may start with no button checked, which suits a kept rule that no card
    // says.
    options->setExclusive(true);
    for (SmartPlaylistSelectableCard* card : std::as_const(built))
        options->addButton(card);
    ChosenOptionGroup::follow(options);
    return holder;
}

// Maps a category to its controls. The card steps look up option i in the same list the cards were
// made from, so that list must keep its order between calls.
QWidget* SmartPlaylistFilterPickerView::buildStep(SmartPlaylistFilterCategory category)
{
    switch (category) {
    case Category::mood: {
        QList<SmartPlaylistChoiceCard> cards;
        for (const AnalysisMood mood : allAnalysisMoods())
            cards.append(moodCard(mood));
        // The last argument is the column width before titles are measured: 140 here, 180 for
        // tempo.
        return buildChoiceCards(
            cards, [this](int i) { return allAnalysisMoods().at(i) == m_choices.selectedMood; },
            [this](int i) { m_choices.selectedMood = allAnalysisMoods().at(i); }, 140);
    }
    case Category::tempo: {
        QList<SmartPlaylistChoiceCard> cards;
        for (const TempoChoice choice : allTempoChoices())
            cards.append(choiceCard(choice));
        return buildChoiceCards(
            cards, [this](int i) { return allTempoChoices().at(i) == m_choices.tempoChoice; },
            [this](int i) { m_choices.tempoChoice = allTempoChoices().at(i); }, 180);
    }
    case Category::favourites:
        // Two cards stand for one bool, card 0 meaning true. With favouritesOnly false, card 0
        // compares true with false and card 1 false with false, so card 1 is selected.
        return buildChoiceCards(
            {favouritesCard(true), favouritesCard(false)},
            [this](int i) { return (i == 0) == m_choices.favouritesOnly; }, [this](int i) { m_choices.favouritesOnly = i == 0; },
            std::nullopt);
    case Category::recentlyPlayed: {
        QList<SmartPlaylistChoiceCard> cards;
        for (const RecentPlayChoice choice : allRecentPlayChoices())
            cards.append(choiceCard(choice));
        // Passing nullopt as the width asks for the vertical stack instead of a grid.
        return buildChoiceCards(
            cards, [this](int i) { return allRecentPlayChoices().at(i) == m_choices.recentPlayChoice; },
            [this](int i) { m_choices.recentPlayChoice = allRecentPlayChoices().at(i); }, std::nullopt);
    }
    case Category::playCount: {
        QList<SmartPlaylistChoiceCard> cards;
        for (const PlayCountChoice choice : allPlayCountChoices())
            cards.append(choiceCard(choice));
        return buildChoiceCards(
            cards, [this](int i) { return allPlayCountChoices().at(i) == m_choices.playCountChoice; },
            [this](int i) { m_choices.playCountChoice = allPlayCountChoices().at(i); }, std::nullopt);
    }
    case Category::genre:
        return buildGenreStep();
    case Category::rating:
        return buildRatingStep();
    case Category::artist:
        // The last argument points to a member of the slots, which lets one builder serve artist,
        // album, search and genre and still write to the right string.
        return buildTextStep(QStringLiteral("Artist name"), QStringLiteral("e.g. Aurora Lane"),
                             &SmartPlaylistFilterPickerSlots::artistText);
    case Category::album:
        return buildTextStep(QStringLiteral("Album name"), QStringLiteral("e.g. Neon Skyline"),
                             &SmartPlaylistFilterPickerSlots::albumText);
    case Category::search:
        return buildTextStep(QStringLiteral("Search words"), QStringLiteral("Matches title, artist, album\u2026"),
                             &SmartPlaylistFilterPickerSlots::searchText);
    }
    // The cases above all return. This gives showStep a widget to add should a value arrive that
    // none of them handles.
    return new QWidget;
}

// The chips and the field below them edit the same slot, genreText. The chips are built first, but
// their handler reads m_field when pressed, by which time buildTextStep has set it.
QWidget* SmartPlaylistFilterPickerView::buildGenreStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = column(nullptr, 16, &layout);
    // Without genre names the heading and the chips are left out and the field stands alone.
    if (!m_genreNames.isEmpty()) {
        layout->addWidget(sectionLabel(QStringLiteral("Popular in your library"), step));
        auto* chips = new QWidget(step);
        chips->setObjectName(QStringLiteral("SmartPlaylistGenreChips"));
        auto* flow = new FlowLayout(8, chips);
        for (const QString& name : std::as_const(m_genreNames)) {
            auto* chip = new PickerGenreChip(name, chips);
            connect(chip, &QAbstractButton::clicked, this, [this, name] {
                m_choices.keptRule.reset();
                m_choices.genreText = name;
                if (m_field)
                    m_field->setText(name); // the field shows the chosen name and refreshes
            });
            flow->addWidget(chip);
            m_chips.append(chip);
        }
        layout->addWidget(chips);
    }
    layout->addWidget(buildTextStep(QStringLiteral("Or type a genre"), QStringLiteral("e.g. Electronic"),
                                    &SmartPlaylistFilterPickerSlots::genreText));
    return step;
}

QWidget* SmartPlaylistFilterPickerView::buildRatingStep()
{
    QVBoxLayout* layout = nullptr;
    QWidget* step = column(nullptr, 16, &layout);
    layout->addWidget(sectionLabel(QStringLiteral("At least this many stars"), step));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (int n = 1; n <= 5; ++n) {
        auto* button = new PickerStarButton(n, step);
        connect(button, &QAbstractButton::clicked, this, [this, n] {
            m_choices.keptRule.reset();
            m_choices.minimumRating = n;
            // Called directly, as this step has no field whose change signal would do it.
            refresh();
        });
        row->addWidget(button);
        m_stars.append(button);
    }
    // Keeps the buttons packed to the left; their widths differ with the star count.
    row->addStretch(1);
    layout->addLayout(row);
    return step;
}

// Also sets m_textCard, which applyTokens colours, and m_field, which showStep focuses and the
// genre chips write to.
QWidget* SmartPlaylistFilterPickerView::buildTextStep(const QString& title, const QString& prompt,
                                                      QString SmartPlaylistFilterPickerSlots::*text)
{
    auto* card = new SmartPlaylistSurface(12, 1, 0.5);
    card->setObjectName(QStringLiteral("SmartPlaylistTextCard"));
    m_textCard = card;
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(sectionLabel(title, card));
    // Filled before the signal is connected, so showing a stored text does not run the handler and
    // leaves a kept rule in place.
    m_field = new QLineEdit(m_choices.*text, card);
    m_field->setObjectName(QStringLiteral("SmartPlaylistFilterText"));
    m_field->setPlaceholderText(prompt);
    m_field->setFont(ThemeStyles::font(TextStyle::Title3));
    m_field->setAccessibleName(title);
    connect(m_field, &QLineEdit::textChanged, this, [this, text](const QString& typed) {
        // After a chip press the slot already holds this text, and the chip's handler has dropped
        // the kept rule itself.
        if (m_choices.*text != typed)
            m_choices.keptRule.reset();
        // Stored as typed, spaces included; canSubmit trims a copy for its test.
        m_choices.*text = typed;
        refresh();
    });
    layout->addWidget(m_field);
    return card;
}

// Carries the slots to the screen after a handler has changed them. It does not write to the text
// field, so the cursor is not disturbed while typing.
void SmartPlaylistFilterPickerView::refresh()
{
    for (const auto& [card, selected] : std::as_const(m_selectable))
        card->setSelected(selected());
    // Case does not count, so typing rock lights the chip Rock.
    for (QAbstractButton* chip : std::as_const(m_chips))
        chip->setChecked(chip->text().compare(m_choices.genreText, Qt::CaseInsensitive) == 0);
    // A kept rule passes 0, below the lowest button, so no star lights up while the line above
    // names the real rule. The cast holds because buildRatingStep alone fills m_stars.
    for (QAbstractButton* button : std::as_const(m_stars))
        static_cast<PickerStarButton*>(button)->setState(
            m_step && m_choices.unsaidRule(*m_step) ? 0 : int(m_choices.minimumRating), m_tokens);
    // Hidden once a choice drops the kept rule; the label itself lives until the next step is
    // shown.
    if (m_keptLine)
        m_keptLine->setVisible(m_step && m_choices.unsaidRule(*m_step));
    m_primary->setEnabled(canSubmit());
}

// Colours the frame and whatever step is present, so it has to run again after a step has been
// built.
void SmartPlaylistFilterPickerView::applyTokens()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, m_tokens.background);
    colours.setColor(QPalette::WindowText, m_tokens.foreground);
    setPalette(colours);
    setAutoFillBackground(true);
    // Viewport and content stay unfilled so that the dialog's own background shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* content = m_scroll->widget())
        content->setAutoFillBackground(false);
    QPalette muted = colours;
    muted.setColor(QPalette::WindowText, m_tokens.muted);
    m_subtitle->setPalette(muted);
    m_back->setIcon(ThemeAssets::symbolIcon(QStringLiteral("chevron.left"), m_tokens.foreground));
    QPalette line = colours;
    // A divider shows nothing but its filled background, so its colour goes into the Window role.
    line.setColor(QPalette::Window, withOpacity(m_tokens.border, 0.6));
    for (QWidget* divider : std::as_const(m_dividers))
        divider->setPalette(line);
    PlaylistPageChrome::styleProminentButton(m_primary, m_tokens);
    // static_cast checks nothing at run time, so whatever is appended to m_cards must derive from
    // SmartPlaylistCard.
    for (QAbstractButton* card : std::as_const(m_cards))
        static_cast<SmartPlaylistCard*>(card)->setTokens(m_tokens);
    for (QAbstractButton* chip : std::as_const(m_chips))
        static_cast<PickerGenreChip*>(chip)->setTokens(m_tokens);
    // Null on steps without a field.
    if (m_textCard)
        static_cast<SmartPlaylistSurface*>(m_textCard)->setTokens(m_tokens);
}

} // namespace kavro
