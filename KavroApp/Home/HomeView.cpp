/*
 * Decides which screen Home shows and builds the populated one from the library model. Model and
 * skeleton signals feed refresh(), which derives a library state, switches the stacked layout and
 * calls rebuildGuide() when the state differs from the one last built. rebuildGuide() replaces the
 * cards and rows, then hands them theme tokens and the content width, since new widgets start
 * without either. A refresh that arrives while the page is hidden after its first showing waits
 * for showEvent(). The card grid measures and places through one shared routine, so the height it
 * reports matches the layout it applies.
 */
#include "KavroApp/Home/HomeView.h"

#include "KavroApp/Devices/HomeDevicePairingQRSheet.h"

#include <algorithm>
#include <cmath>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Home/HomeBrowseSkeletonView.h"
#include "KavroApp/Home/HomeEmptyLibraryScreen.h"
#include "KavroApp/Home/HomeEstablishedHighlightsView.h"
#include "KavroApp/Home/HomeGuideContext.h"
#include "KavroApp/Home/HomeListeningContextSection.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

namespace {

// A card widget is larger than its visible card by this shadow room, which layouts here subtract
// so that gaps run between visible edges. X is the room on one side; Y is top and bottom together.
constexpr int cardShadowX = HomeGuideCard::shadowMarginX;
constexpr int cardShadowY = HomeGuideCard::shadowMarginTop + HomeGuideCard::shadowMarginBottom;

QFont headerFont(QFont font, double pixels, QFont::Weight weight)
{
    font.setPixelSize(int(std::lround(pixels)));
    font.setWeight(weight);
    return font;
}

// Edits a copy of the widget's palette, so roles other than WindowText keep their values.
void setHomeTextColour(QWidget* widget, const QColor& colour)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    widget->setPalette(pal);
}

} // namespace

// ---- Action grid ----

int HomeGuideCardGrid::columnCount(double width) noexcept
{
    // n columns need n * 248 + (n - 1) * 18, so adding one gap to the width lets a plain division
    // count them: 514 gives 532 / 266 = 2, while 513 gives 1.
    return std::max(1, int(std::floor((width + spacing) / (minColumnWidth + spacing))));
}

HomeGuideCardGrid::HomeGuideCardGrid(QWidget* parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The grid becomes the Qt parent, and so the owner, of the cards. List order is the reading order,
// row by row.
void HomeGuideCardGrid::setCards(const QList<HomeGuideCard*>& cards)
{
    m_cards = cards;
    for (HomeGuideCard* card : cards)
        card->setParent(this);
    place(width(), true);
    // The height depends on the cards, so the enclosing layout must ask for it again.
    updateGeometry();
}

// Lays out visible cards (without their shadow room) `spacing` apart; returns the height used.
int HomeGuideCardGrid::place(int width, bool apply) const
{
    if (m_cards.isEmpty())
        return 0;
    // A widget narrower than its own shadow room counts as 0 visible, which still yields one
    // column.
    const double visible = std::max(0, width - 2 * cardShadowX);
    // Never more columns than cards, so a short list still fills the row. With 800 visible, five
    // cards get 818 / 266 = 3 columns of 254.67, while two cards get 2 columns of 391.
    const int columns = std::min<int>(columnCount(visible), int(m_cards.size()));
    const double cardWidth = (visible - spacing * (columns - 1)) / columns;
    const int widgetWidth = int(std::floor(cardWidth)) + 2 * cardShadowX;
    int y = 0;
    int bottom = 0;
    for (qsizetype first = 0; first < m_cards.size(); first += columns) {
        int rowHeight = 0;
        const qsizetype last = std::min<qsizetype>(first + columns, m_cards.size());
        // The first pass finds the tallest card; the second gives its height to the whole row, so
        // the cards' bottoms line up.
        for (qsizetype i = first; i < last; ++i)
            rowHeight = std::max(rowHeight, m_cards[i]->heightForWidth(widgetWidth));
        // The position is rounded from the exact step, so fractions do not add up along the row: a
        // step of 272.67 puts three cards at 0, 273 and 545.
        for (qsizetype i = first; i < last; ++i)
            if (apply)
                m_cards[i]->setGeometry(int(std::lround((i - first) * (cardWidth + spacing))), y, widgetWidth, rowHeight);
        bottom = y + rowHeight;
        // Overlaps this row's bottom shadow room with the next row's top one, leaving 18 between
        // visible cards. `bottom` is taken before this step, so the last row adds no trailing gap.
        y = bottom - cardShadowY + int(spacing);
    }
    return bottom;
}

int HomeGuideCardGrid::heightForWidth(int width) const
{
    return place(width, false);
}

QSize HomeGuideCardGrid::sizeHint() const
{
    // A grid not laid out yet can be very narrow; the floor of 600 keeps it from hinting the tall
    // height that such a width would need.
    const int w = std::max(width(), 600);
    return {w, heightForWidth(w)};
}

void HomeGuideCardGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Row heights follow from the width, so the height given by the event plays no part.
    place(event->size().width(), true);
}

// ---- Home ----

double HomeVariantClassic::homeContentWidth(double base) noexcept
{
    // A base of 1000 gives 952, 1400 gives 1280 and 40 gives 0.
    return std::min(std::max(base - 2 * horizontalPadding, 0.0), maxContentWidth);
}

// refresh() returns before the header for noTracks, so it asks for the ready and established texts
// alone.
QString HomeVariantClassic::headerTitle(LibraryState state)
{
    switch (state) {
    case LibraryState::noTracks: return QStringLiteral("Add your first music");
    case LibraryState::ready: return QStringLiteral("Your library is ready");
    case LibraryState::established: return QStringLiteral("Home");
    }
    return {};
}

QString HomeVariantClassic::headerSubtitle(LibraryState state)
{
    switch (state) {
    case LibraryState::noTracks:
        return QStringLiteral("Kavro indexes folders in place \u2014 nothing is uploaded. Choose a folder below, or drag "
                              "and drop your music anywhere.");
    case LibraryState::ready: return QStringLiteral("Play something, make a playlist, or clean up tags.");
    case LibraryState::established: return QStringLiteral("Listening mixes and highlights from your library.");
    }
    return {};
}

HomeVariantClassic::HomeVariantClassic(BrowseEnvironment& environment, MotionPreference& motion, Scheduler& scheduler,
                                       QWidget* parent)
    : QWidget(parent), m_environment(environment), m_motion(motion), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("homeVariantClassic"));
    setAutoFillBackground(true);
    m_stack = new QStackedLayout(this);

    // The populated home: a vertical scroll of the header and the guide, at most 1280 wide, left.
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("homeScroll"));
    m_scroll->setAccessibleName(QStringLiteral("Home"));
    // The page's cards are the Tab stops; the page scrolls to the one focused.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport's width, so cards reflow into fewer columns instead of
    // needing a sideways scroll.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent; setWidget() below passes ownership to the scroll area.
    auto* canvas = new QWidget;
    auto* canvasRow = new QHBoxLayout(canvas);
    canvasRow->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(canvas);
    m_column->setMaximumWidth(int(maxContentWidth));
    // The stretch of 1 against 0 gives the column all the width up to its maximum; past that the
    // empty stretch takes the rest, which keeps the column at the left.
    canvasRow->addWidget(m_column, 1);
    canvasRow->addStretch(0);
    auto* column = new QVBoxLayout(m_column);
    // The cards carry their shadow room, so the column pads less and the header makes up for it.
    column->setContentsMargins(int(horizontalPadding) - cardShadowX, int(BrowseSkeleton::scrollTopInset),
                               int(horizontalPadding) - cardShadowX, int(horizontalPadding));
    followFloatingPlaybackBarInset(this, column, int(horizontalPadding));
    column->setSpacing(32 - HomeGuideCard::shadowMarginTop);
    auto* header = new QWidget(m_column);
    auto* headerColumn = new QVBoxLayout(header);
    // Gives back what the column's side margins left out, so the header text starts at the full
    // padding, level with the visible card edges.
    headerColumn->setContentsMargins(cardShadowX, 0, cardShadowX, 0);
    headerColumn->setSpacing(8);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("homeTitle"));
    m_subtitle = new QLabel(header);
    m_subtitle->setObjectName(QStringLiteral("homeSubtitle"));
    m_subtitle->setWordWrap(true);
    m_stats = new QLabel(header);
    m_stats->setObjectName(QStringLiteral("homeStats"));
    for (QLabel* label : {m_title, m_subtitle, m_stats}) {
        // Keeps QLabel from detecting markup in the text and rendering it as rich text.
        label->setTextFormat(Qt::PlainText);
        headerColumn->addWidget(label);
    }
    column->addWidget(header);
    m_guide = new QWidget(m_column);
    m_guideLayout = new QVBoxLayout(m_guide);
    m_guideLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_guide);
    column->addStretch(1);
    m_scroll->setWidget(canvas);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), which turns background filling on for the widget it receives. The
    // view's own background, set in applyTokens(), then shows through.
    canvas->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);

    LibraryModel& model = m_environment.model();
    connect(&model, &LibraryModel::libraryTrackCountChanged, this, &HomeVariantClassic::refresh);
    connect(&model, &LibraryModel::homeHasListenActivityChanged, this, &HomeVariantClassic::refresh);
    connect(&model, &LibraryModel::albumsChanged, this, &HomeVariantClassic::refresh);
    connect(&model, &LibraryModel::libraryFoldersChanged, this, &HomeVariantClassic::refresh);
    connect(&model, &LibraryModel::contentSectionChanged, this, &HomeVariantClassic::claimTitle);
    connect(&m_environment, &BrowseEnvironment::forceBrowseSkeletonsChanged, this, &HomeVariantClassic::refresh);
    connect(&m_environment.theme(), &ThemeController::tokensChanged, this, &HomeVariantClassic::applyTokens);
    // The prompt's empty optional means that no playlist is created.
    onCreatePlaylist = [this] {
        if (const std::optional<QString> name = PlaylistNamePrompt::request(
                QStringLiteral("New Playlist"), QStringLiteral("Create a saved ordered playlist."), QString(), window()))
            m_environment.model().createPlaylist(*name);
    };
    onSyncDevice = [this] {
        // The guarded pointer clears itself once the closed sheet is deleted, so a later press can
        // open a new one.
        if (m_pairingSheet)
            return;
        auto* sheet = new HomeDevicePairingQRSheet(m_environment.model().lanHub, m_scheduler, window());
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        m_pairingSheet = sheet;
        // open() returns at once, unlike exec(), so the sheet must live on the heap and delete
        // itself on close.
        sheet->open();
    };
    refresh();
    // Needed even though rebuildGuide() applies tokens too: with no tracks or with forced
    // skeletons, refresh() returns without building a guide.
    applyTokens();
}

HomeVariantClassic::~HomeVariantClassic() = default;

HomeVariantClassic::LibraryState HomeVariantClassic::libraryState() const
{
    const LibraryModel& model = m_environment.model();
    // An empty library wins over past listening, so removing all tracks leads back to the empty
    // screen.
    if (model.libraryTrackCount() == 0)
        return LibraryState::noTracks;
    return model.homeHasListenActivity() ? LibraryState::established : LibraryState::ready;
}

std::optional<QString> HomeVariantClassic::navigationTitle() const
{
    if (m_environment.model().contentSection() != LibraryNavigation::Section::home)
        return std::nullopt;
    return QStringLiteral("Home");
}

HomeGuideItem HomeVariantClassic::playItem() const
{
    // The action captures the model and engine rather than this view, so both must outlive any
    // copy of the item.
    LibraryModel* model = &m_environment.model();
    PlaybackEngine* engine = &m_environment.engine();
    return {QStringLiteral("play"), QStringLiteral("Start listening"),
            QStringLiteral("Picks a random album and queues its tracks in the Now Playing bar."),
            QStringLiteral("play.circle.fill"), HomeGuideCardProminence::hero, true,
            [model, engine] { model->startBrowseAlbumPlayback(*engine, false); }};
}

QList<HomeGuideItem> HomeVariantClassic::libraryActionItems() const
{
    const HomeGuideContext context(m_environment.model(), &m_environment.engine());
    // The handlers are looked up when a card is pressed, not copied here. Replacing
    // onCreatePlaylist or onSyncDevice therefore takes effect on cards already built, and an empty
    // handler does nothing.
    const auto* self = this;
    QList<HomeGuideItem> items;
    for (const HomeQuickLink& link :
         context.libraryActionLinks([self] { if (self->onCreatePlaylist) self->onCreatePlaylist(); },
                                    [self] { if (self->onSyncDevice) self->onSyncDevice(); }))
        items.append({link.id, link.title, link.subtitle, link.symbol, HomeGuideCardProminence::standard, true,
                      link.action});
    return items;
}

// Brings the visible screen in line with the model. It may run any number of times: the skeleton
// and empty screens are created on first use and then kept, and the guide is rebuilt on a change
// of state alone.
void HomeVariantClassic::refresh()
{
    // Taken off screen after it was shown (the first albums of a scan switch to Albums before the
    // track count arrives): it catches up when it shows again, not for a screen nobody sees.
    if (m_shownBefore && !isVisible()) {
        m_refreshWhenShown = true;
        return;
    }
    m_refreshWhenShown = false;
    const LibraryState state = libraryState();
    // Checked before the library state, so forced skeletons cover the empty-library screen as
    // well.
    if (m_environment.forceBrowseSkeletons()) {
        m_screen = Screen::skeleton;
        if (!m_skeleton) {
            m_skeleton = new HomeBrowseSkeletonView(this);
            m_stack->addWidget(m_skeleton);
        }
        m_stack->setCurrentWidget(m_skeleton);
        return;
    }
    if (state == LibraryState::noTracks) {
        m_screen = Screen::emptyLibrary;
        if (!m_empty) {
            m_empty = new HomeEmptyLibraryScreen(m_environment, this);
            m_stack->addWidget(m_empty);
        }
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_screen = Screen::populated;
    m_title->setText(headerTitle(state));
    m_subtitle->setText(headerSubtitle(state));
    const std::optional<QString> stats = HomeGuideContext(m_environment.model(), &m_environment.engine()).statsLine();
    m_stats->setText(stats.value_or(QString()));
    m_stats->setVisible(stats.has_value());
    // The optional starts empty, so the first populated refresh builds. Equal states keep the
    // existing cards and rows, and a trip from ready to noTracks and back to ready reuses the same
    // guide.
    if (m_builtState != state)
        rebuildGuide(state);
    // Switching last means that the page appears with its header and guide already up to date.
    m_stack->setCurrentWidget(m_scroll);
}

// Expects ready or established. Clears the guide and builds it again from top to bottom, since the
// two states differ in which sections exist and in their order.
void HomeVariantClassic::rebuildGuide(LibraryState state)
{
    m_builtState = state;
    while (QLayoutItem* item = m_guideLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Detaching first keeps the old cards out of the findChildren() pass in applyTokens().
            // The deletion itself waits for the event loop, as code of the old widget may still be
            // running.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // takeAt() hands over the layout item; deleting it does not delete the widget, and spacers
        // have no widget at all.
        delete item;
    }
    // The old widgets are on their way out, so these pointers must not keep naming them; a null
    // one also makes applyTokens() and publishContentWidth() skip a section this state lacks.
    m_hero = nullptr;
    m_grid = nullptr;
    m_listening = nullptr;
    m_highlights = nullptr;

    // A library without listening leads with the large "Start listening" card above the actions;
    // with listening the actions come first and the highlights follow.
    if (state == LibraryState::ready) {
        m_hero = new HomeGuideCard(playItem(), HomeGuideCardStyle::hero, m_motion);
        // The hero spans the row above the actions: a grid of one.
        auto* heroGrid = new HomeGuideCardGrid(m_guide);
        heroGrid->setCards({m_hero});
        m_guideLayout->addWidget(heroGrid);
        // The hero's bottom and the grid's top shadow room already add to the gap, so both are
        // taken off.
        m_guideLayout->addSpacing(int(cardSpacing) - cardShadowY);
    }
    QList<HomeGuideCard*> cards;
    for (const HomeGuideItem& item : libraryActionItems())
        cards.append(new HomeGuideCard(item, HomeGuideCardStyle::standard, m_motion));
    m_grid = new HomeGuideCardGrid(m_guide);
    m_grid->setCards(cards);
    m_guideLayout->addWidget(m_grid);

    // Sections below the cards sit in line with the header, past the cards' shadow room.
    auto* below = new QWidget(m_guide);
    auto* belowColumn = new QVBoxLayout(below);
    belowColumn->setContentsMargins(cardShadowX, 0, cardShadowX, 0);
    belowColumn->setSpacing(32);
    m_listening = new HomeListeningContextSection(m_scheduler, below);
    {
        LibraryModel& model = m_environment.model();
        PlaybackEngine* engine = &m_environment.engine();
        HomeListeningContextSection::Actions actions;
        actions.play = [&model, engine](const ListeningContextPreset& preset) { model.playListeningContext(preset, *engine); };
        actions.browse = [&model](const ListeningContextPreset& preset) { model.browseListeningContext(preset); };
        actions.save = [&model](const ListeningContextPreset& preset) { model.saveListeningContextAsSmartPlaylist(preset); };
        actions.reloadCounts = [&model] { model.reloadListeningContextMatchCounts(); };
        m_listening->setActions(std::move(actions));
        // Hides the `state` parameter inside this block; after the closing brace the name means
        // the library state again.
        const auto state = [this, &model] {
            if (m_listening)
                m_listening->setState({model.listeningContextMatchCounts(), model.tracksMissingGenreCount(), 0});
        };
        // The signals report later changes, so the counts known now are pushed once by hand.
        state();
        // With the section as context object, the connections end when it is destroyed, so
        // rebuilds do not pile up handlers.
        connect(&model, &LibraryModel::listeningContextMatchCountsChanged, m_listening, state);
        connect(&model, &LibraryModel::tracksMissingGenreCountChanged, m_listening, state);
    }
    belowColumn->addWidget(m_listening);
    if (state == LibraryState::established) {
        m_highlights = new HomeEstablishedHighlightsView(m_environment, below);
        belowColumn->addWidget(m_highlights);
    }
    m_guideLayout->addSpacing((state == LibraryState::ready ? 28 : 32) - HomeGuideCard::shadowMarginBottom);
    m_guideLayout->addWidget(below);
    // New cards and rows have no theme or width yet, and no signal or resize may follow to supply
    // them.
    applyTokens();
    publishContentWidth();
}

void HomeVariantClassic::applyTokens()
{
    const ThemeTokens& tokens = m_environment.theme().tokens();
    const ColorScheme scheme = m_environment.theme().colorScheme();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, tokens.background);
    pal.setColor(QPalette::WindowText, tokens.foreground);
    setPalette(pal);
    // Sizes are fixed in pixels; the view's own font supplies the family.
    const QFont base = font();
    m_title->setFont(headerFont(base, 28, QFont::DemiBold));
    m_subtitle->setFont(headerFont(base, 14, QFont::Normal));
    m_stats->setFont(headerFont(base, 12, QFont::Medium));
    setHomeTextColour(m_title, tokens.foreground);
    setHomeTextColour(m_subtitle, tokens.muted);
    setHomeTextColour(m_stats, tokens.muted);
    // Cards sit inside nested grids, so they are found by a recursive search instead of through
    // m_grid, which would miss the hero.
    for (HomeGuideCard* card : m_guide->findChildren<HomeGuideCard*>())
        card->setTheme(tokens, scheme);
    if (m_listening)
        m_listening->setTokens(tokens);
}

void HomeVariantClassic::publishContentWidth()
{
    // The trusted width is the one this view is given by the detail column; a zero width (not yet
    // laid out) leaves the last published value.
    if (width() > 0)
        m_homeContentWidth = homeContentWidth(width());
    // Passed on even when the width is still zero, so rows built early start from the initial 720
    // or the last value.
    if (m_listening)
        m_listening->setHomeContentWidth(m_homeContentWidth);
    if (m_highlights)
        m_highlights->setHomeContentWidth(m_homeContentWidth);
}

void HomeVariantClassic::claimTitle()
{
    // Runs on section changes and on showing, because either can come first. A view that is its
    // own window leaves its title alone.
    if (const auto title = navigationTitle(); title && isVisible() && window() && window() != this)
        window()->setWindowTitle(*title);
}

void HomeVariantClassic::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    publishContentWidth();
}

void HomeVariantClassic::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Set before refresh(), which may now run: the widget already counts as visible during its
    // show event, so the update is not put off again.
    m_shownBefore = true;
    if (m_refreshWhenShown)
        refresh();
    claimTitle();
}

HomeView::HomeView(BrowseEnvironment& environment, MotionPreference& motion, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("home"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_variant = new HomeVariantClassic(environment, motion, scheduler, this);
    layout->addWidget(m_variant);
}

// Returns null without an environment, so the caller must check. The view has no parent, and the
// caller takes ownership.
QWidget* HomeView::make(BrowseEnvironment* environment)
{
    if (!environment)
        return nullptr;
    return new HomeView(*environment, MotionPreference::system(), Scheduler::main());
}

} // namespace kavro
