#include "KavroApp/SmartPlaylistComposer/SmartPlaylistComposerView.h"

#include <algorithm>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Chrome/PlaylistPageChrome.h"
#include "KavroApp/Playlists/SmartPlaylistCardGridLayout.h"
#include "KavroApp/Playlists/SmartPlaylistCards.h"
#include "KavroApp/Playlists/SmartPlaylistComposerCover.h"
#include "KavroApp/Playlists/SmartPlaylistEditableRulesSummary.h"
#include "KavroApp/Playlists/SmartPlaylistFilterPickerView.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Playlists/SmartPlaylistSurface.h"
#include "KavroApp/Settings/SettingsPaneBlocks.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"
#include "LibraryCore/Playlists/ListeningContextPresets.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

using DrillRoute = LibraryNavigation::DrillRoute;
using Session = SmartPlaylistComposerSession;
using OptionalSession = std::optional<SmartPlaylistComposerSession>;

// ---- Facts ----

namespace SmartPlaylistComposerFacts {

Content content(const OptionalSession& session, qsizetype previewCount)
{
    if (!session)
        return Content::noSession;
    if (previewCount > 0)
        return Content::preview;
    return session->rules.rules.isEmpty() ? Content::empty : Content::noMatch;
}

double contentWidth(double width)
{
    return std::min(std::max(width - 2 * kHorizontalPadding, 0.0), kMaxContentWidth);
}

QString trackCountLabel(const OptionalSession& session, qsizetype previewCount, qint64 totalCount)
{
    QString text;
    if (totalCount > previewCount)
        text = QStringLiteral("%1 of %2 tracks").arg(previewCount).arg(totalCount);
    else
        text = previewCount == 1 ? QStringLiteral("1 track") : QString::number(previewCount) + QStringLiteral(" tracks");
    if (session)
        text += session->isLive ? QStringLiteral(" \u00b7 live preview") : QStringLiteral(" \u00b7 snapshot preview");
    return text;
}

QString backLabel(const OptionalSession& session)
{
    return session && session->returnSection == LibraryNavigation::Section::home ? QStringLiteral("Home")
                                                                                 : QStringLiteral("Playlists");
}

std::optional<QString> listeningContextSymbol(const OptionalSession& session)
{
    if (!session || !session->listeningContextPresetId)
        return std::nullopt;
    for (const ListeningContextPreset& preset : ListeningContextPresets::catalog())
        if (preset.id == *session->listeningContextPresetId)
            return preset.symbol;
    return std::nullopt;
}

QString primaryTitle(const OptionalSession& session)
{
    if (session && session->listeningContextPresetId)
        return QStringLiteral("Save as playlist");
    return session && session->mode.isEdit() ? QStringLiteral("Save") : QStringLiteral("Create");
}

QStringList topGenreNames(const QList<BrowseTagSummary>& genres)
{
    QList<BrowseTagSummary> sorted = genres;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BrowseTagSummary& a, const BrowseTagSummary& b) { return a.trackCount > b.trackCount; });
    QStringList names;
    for (qsizetype i = 0; i < sorted.size() && i < 18; ++i)
        names.append(sorted.at(i).name);
    return names;
}

QString analysisBannerText(qint64 pending)
{
    return QString::number(pending) + (pending == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks"))
        + QStringLiteral(" in your library still need audio analysis. Tempo and mood filters only match analyzed tracks.");
}

QList<SmartPlaylistRuleField> sortFields()
{
    QList<SmartPlaylistRuleField> fields;
    for (const SmartPlaylistRuleField field : allSmartPlaylistRuleFields())
        if (field != SmartPlaylistRuleField::search)
            fields.append(field);
    return fields;
}

} // namespace SmartPlaylistComposerFacts

QString SmartPlaylistComposerView::FilterPickerPresentation::id() const
{
    if (editing)
        return QStringLiteral("edit-") + editing->id.toString(QUuid::WithoutBraces);
    return QStringLiteral("add-") + (preselected ? toText(*preselected) : QStringLiteral("any"));
}

namespace {

using namespace SmartPlaylistComposerFacts;

QLabel* textLabel(const QFont& font, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

} // namespace

// ---- Building ----

SmartPlaylistComposerView::SmartPlaylistComposerView(Services services, QWidget* parent)
    : QWidget(parent), m_services(services), m_model(*services.model)
{
    Q_ASSERT(m_services.environment);
    if (!m_services.scheduler)
        m_services.scheduler = &Scheduler::main();
    if (!m_services.motion)
        m_services.motion = &MotionPreference::system();
    setObjectName(QStringLiteral("SmartPlaylistComposerView"));

    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    buildBar(page);

    m_pages = new QStackedWidget(this);
    m_noSession = new PlaylistPageChrome::ContentUnavailableView(QStringLiteral("sparkles"),
                                                                 QStringLiteral("SmartPlaylistComposerEnded"), m_pages);
    m_noSession->setTexts(QStringLiteral("Smart Playlist"), QStringLiteral("Composer session ended."));
    // Below the header, card and a table's height the body scrolls: squeezed, the card and header
    // would cut their texts and the cover would run past the header.
    m_composerScroll = new QScrollArea(m_pages);
    m_composerScroll->setObjectName(QStringLiteral("SmartPlaylistComposerScroll"));
    m_composerScroll->setWidgetResizable(true);
    m_composerScroll->setFrameShape(QFrame::NoFrame);
    m_composerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_composerScroll->viewport()->setAutoFillBackground(false);
    m_composer = new QWidget;
    m_composer->installEventFilter(this);
    auto* composer = new QVBoxLayout(m_composer);
    composer->setContentsMargins(0, 0, 0, 0);
    composer->setSpacing(0);
    m_topBlock = new QWidget(m_composer);
    m_topBlock->setObjectName(QStringLiteral("SmartPlaylistComposerTopBlock"));
    auto* top = new QVBoxLayout(m_topBlock);
    // The cover's shadow room reaches past the content's edge: the tile lines up with the card.
    const int shadow = SmartPlaylistComposerCover::shadowMargin();
    top->setSpacing(std::max(0, 20 - shadow));
    top->addWidget(buildHeader(m_topBlock));
    m_cardRow = new QHBoxLayout;
    m_cardRow->setContentsMargins(shadow, 0, 0, 0);
    m_cardRow->addWidget(buildFilterCard(m_topBlock));
    top->addLayout(m_cardRow);
    composer->addWidget(m_topBlock);

    m_lower = new QStackedWidget(m_composer);
    // The table is placed by hand in what is left under the top block, at least its minimum height
    // (the body scrolls below that).
    m_lower->setMinimumHeight(int(kMinimumTableHeight + kBottomPadding));
    m_tableArea = new QWidget(m_lower);
    m_tableArea->setObjectName(QStringLiteral("SmartPlaylistComposerTableArea"));
    m_tableArea->installEventFilter(this);
    m_trackList = new ConfigurableTrackListView(m_model, m_services.engine, *m_services.scheduler, m_tableArea);
    m_trackList->setObjectName(QStringLiteral("SmartPlaylistComposerPreview"));
    ConfigurableTrackTable& table = m_trackList->table();
    table.setAccessibleName(QStringLiteral("Preview"));
    table.setAllowsColumnSort(false);
    table.setShowRatingControls(true);
    table.setOnPlay([](const Track&) {}); // a double-click on a preview row plays nothing
    m_noMatch = new PlaylistPageChrome::ContentUnavailableView(QStringLiteral("sparkles"),
                                                               QStringLiteral("SmartPlaylistComposerNoMatch"), m_lower);
    m_noMatch->setTexts(QStringLiteral("No matching tracks"), QStringLiteral("Add or adjust filters until tracks appear here."));
    m_lower->addWidget(m_tableArea);
    m_lower->addWidget(m_noMatch);
    m_lower->addWidget(buildEmptyComposer(m_lower));
    composer->addWidget(m_lower, 1);

    m_pages->addWidget(m_noSession);
    m_composerScroll->setWidget(m_composer);
    m_pages->addWidget(m_composerScroll);
    page->addWidget(m_pages, 1);

    connect(&m_model, &LibraryModel::smartPlaylistComposerChanged, this, &SmartPlaylistComposerView::sync);
    connect(&m_model, &LibraryModel::smartPlaylistPreviewTracksChanged, this, &SmartPlaylistComposerView::sync);
    connect(&m_model, &LibraryModel::smartPlaylistPreviewTotalsChanged, this, &SmartPlaylistComposerView::sync);
    connect(&m_model, &LibraryModel::trackAnalysisIncompleteCountChanged, this, &SmartPlaylistComposerView::sync);
    m_services.environment->followThemeAndSkeletons(
        this, [this](const ThemeTokens& tokens) { applyTokens(tokens); }, [](bool) {});
    sync();
}

SmartPlaylistComposerView::~SmartPlaylistComposerView()
{
    if (m_picker)
        m_picker->deleteLater();
}

void SmartPlaylistComposerView::registerDrill(BrowseSurfaceFactories& factories)
{
    factories.setDrillFactory<DrillRoute::SmartPlaylistComposer>([](const DrillRoute&, BrowseEnvironment* environment) -> QWidget* {
        if (!environment)
            return nullptr;
        Services services;
        services.model = &environment->model();
        services.engine = &environment->engine();
        services.environment = environment;
        return new SmartPlaylistComposerView(services);
    });
}

void SmartPlaylistComposerView::buildBar(QVBoxLayout* page)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("SmartPlaylistComposerBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(int(kHorizontalPadding) - 8, 10, int(kHorizontalPadding) - 8, 0);
    row->setSpacing(8);
    m_back = PlaylistPageChrome::makeBackButton(QStringLiteral("Playlists"), QStringLiteral("SmartPlaylistComposerBack"), bar);
    // Queued: closing the composer takes this page away, which must not go inside its own click.
    connect(m_back, &QToolButton::clicked, this, [this] { m_model.cancelSmartPlaylistComposer(); }, Qt::QueuedConnection);
    m_primary = new QPushButton(bar);
    m_primary->setObjectName(QStringLiteral("SmartPlaylistComposerSave"));
    m_primary->setCursor(Qt::PointingHandCursor);
    connect(
        m_primary, &QPushButton::clicked, this,
        [this] {
            const OptionalSession& session = m_model.smartPlaylistComposer();
            if (session && session->listeningContextPresetId)
                saveListeningContextPreview();
            else
                m_model.commitSmartPlaylistComposer();
        },
        Qt::QueuedConnection);
    m_options = PlaylistPageChrome::makeActionsButton(QStringLiteral("SmartPlaylistComposerOptions"),
                                                      QStringLiteral("Smart playlist options"), bar);
    m_optionsMenu = new QMenu(m_options);
    m_optionsMenu->setObjectName(QStringLiteral("SmartPlaylistComposerOptionsMenu"));
    m_optionsMenu->setToolTipsVisible(true);
    // Filled as it opens: an item it holds may change the session while the menu still runs.
    connect(m_optionsMenu, &QMenu::aboutToShow, this, &SmartPlaylistComposerView::buildOptionsMenu);
    m_options->setMenu(m_optionsMenu);
    row->addWidget(m_back);
    row->addStretch(1);
    row->addWidget(m_primary);
    row->addWidget(m_options);
    page->addWidget(bar);
}

QWidget* SmartPlaylistComposerView::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("SmartPlaylistComposerHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(20);
    row->setAlignment(Qt::AlignTop);
    m_cover = new SmartPlaylistComposerCover(header);
    m_cover->setFixedSize(m_cover->sizeHint());
    row->addWidget(m_cover, 0, Qt::AlignTop);

    auto* text = new QWidget(header);
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, SmartPlaylistComposerCover::shadowMargin(), 0, 0);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    m_titleSymbol = new QLabel(text);
    m_titleSymbol->setObjectName(QStringLiteral("SmartPlaylistComposerTitleSymbol"));
    m_title = PlaylistPageChrome::makeTitleLabel(QStringLiteral("SmartPlaylistComposerTitle"), text);
    titleRow->addWidget(m_titleSymbol, 0, Qt::AlignVCenter);
    titleRow->addWidget(m_title, 1);
    m_subtitle = textLabel(ThemeStyles::font(TextStyle::Subheadline), QStringLiteral("SmartPlaylistComposerSubtitle"), text);
    m_subtitle->setWordWrap(true);
    m_count = textLabel(ThemeStyles::font(TextStyle::Subheadline), QStringLiteral("SmartPlaylistComposerCount"), text);

    m_actionRow = new QWidget(text);
    m_actionRow->setObjectName(QStringLiteral("SmartPlaylistComposerActionRow"));
    auto* actions = new QHBoxLayout(m_actionRow);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(12);
    m_play = PlaylistPageChrome::makePlayButton(QStringLiteral("SmartPlaylistComposerPlay"), m_actionRow);
    connect(m_play, &QPushButton::clicked, this, &SmartPlaylistComposerView::playPreview);
    m_shuffle = new ShuffleAllButton(m_actionRow);
    m_shuffle->setObjectName(QStringLiteral("SmartPlaylistComposerShuffleAll"));
    m_shuffle->setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
    m_shuffle->setAction([this] { shufflePreview(); });
    actions->addWidget(m_play);
    actions->addWidget(m_shuffle);
    actions->addStretch(1);

    column->addLayout(titleRow);
    column->addWidget(m_subtitle);
    column->addWidget(m_count);
    column->addWidget(m_actionRow);
    column->addStretch(1);
    row->addWidget(text, 1);
    return header;
}

QWidget* SmartPlaylistComposerView::buildFilterCard(QWidget* parent)
{
    // Surface at 55 %, an inside edge of border at 35 %.
    auto* card = new SmartPlaylistSurface(12, 0.55, 0.35, parent);
    card->setObjectName(QStringLiteral("SmartPlaylistComposerFilterCard"));
    m_filterCard = card;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);

    m_banner = new QWidget(card);
    m_banner->setObjectName(QStringLiteral("SmartPlaylistAnalysisBanner"));
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(8);
    banner->setAlignment(Qt::AlignTop);
    m_bannerSymbol = new QLabel(m_banner);
    auto* bannerText = new QVBoxLayout;
    bannerText->setSpacing(6);
    m_bannerText = textLabel(ThemeStyles::font(TextStyle::Caption), QStringLiteral("SmartPlaylistAnalysisBannerText"), m_banner);
    m_bannerText->setWordWrap(true);
    m_analyzeNow = new QPushButton(QStringLiteral("Analyze now"), m_banner);
    m_analyzeNow->setObjectName(QStringLiteral("SmartPlaylistAnalyzeNow"));
    m_analyzeNow->setFlat(true);
    m_analyzeNow->setFont(ThemeStyles::font(TextStyle::Caption));
    connect(m_analyzeNow, &QPushButton::clicked, this, [this] { m_model.analyzeIncompleteLibraryAudio(std::nullopt); });
    bannerText->addWidget(m_bannerText);
    bannerText->addWidget(m_analyzeNow, 0, Qt::AlignLeft);
    banner->addWidget(m_bannerSymbol, 0, Qt::AlignTop);
    banner->addLayout(bannerText, 1);
    column->addWidget(m_banner);

    m_activeFilters = new SmartPlaylistEditableRulesSummary(
        {}, false,
        [this](const SmartPlaylistRule& rule) { presentFilterPicker({std::nullopt, rule}); },
        [this](const SmartPlaylistRule& rule) { deleteRule(rule.id); }, card);
    column->addWidget(m_activeFilters);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_addFilter = new QPushButton(QStringLiteral("Add filter"), card);
    m_addFilter->setObjectName(QStringLiteral("SmartPlaylistAddFilter"));
    m_addFilter->setCursor(Qt::PointingHandCursor);
    connect(m_addFilter, &QPushButton::clicked, this, [this] { presentFilterPicker({}); });
    m_matchGroup = new QButtonGroup(card);
    m_match = settingsSegmentedControl(m_matchGroup, {{QStringLiteral("Match all"), int(SmartPlaylistMatch::all)},
                                                      {QStringLiteral("Match any"), int(SmartPlaylistMatch::any)}});
    m_match->setParent(card);
    m_match->setObjectName(QStringLiteral("SmartPlaylistMatch"));
    m_match->setAccessibleName(QStringLiteral("Match"));
    m_match->setMaximumWidth(260);
    connect(m_matchGroup, &QButtonGroup::idClicked, this,
            [this](int id) { setMatch(id == int(SmartPlaylistMatch::any) ? SmartPlaylistMatch::any : SmartPlaylistMatch::all); });
    row->addWidget(m_addFilter);
    row->addWidget(m_match);
    row->addStretch(1);
    column->addLayout(row);
    return card;
}

QWidget* SmartPlaylistComposerView::buildEmptyComposer(QWidget* parent)
{
    m_emptyScroll = new QScrollArea(parent);
    m_emptyScroll->setObjectName(QStringLiteral("SmartPlaylistComposerEmptyScroll"));
    m_emptyScroll->setWidgetResizable(true);
    m_emptyScroll->setFrameShape(QFrame::NoFrame);
    m_emptyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_emptyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_emptyScroll->installEventFilter(this);
    m_emptyComposer = new QWidget;
    m_emptyComposer->setObjectName(QStringLiteral("SmartPlaylistComposerEmpty"));
    auto* column = new QVBoxLayout(m_emptyComposer);
    column->setSpacing(16);
    m_emptyHeading = textLabel(ThemeStyles::font(TextStyle::Title3, QFont::DemiBold), QStringLiteral("SmartPlaylistComposerEmptyHeading"),
                               m_emptyComposer);
    m_emptyHeading->setText(QStringLiteral("Choose your first filter"));
    m_emptyText = textLabel(ThemeStyles::font(TextStyle::Body), QStringLiteral("SmartPlaylistComposerEmptyText"), m_emptyComposer);
    m_emptyText->setText(QStringLiteral("Tap a card to tell Kavro what belongs in this playlist."));
    m_emptyText->setWordWrap(true);
    m_emptyGrid = new QWidget(m_emptyComposer);
    m_emptyGrid->setObjectName(QStringLiteral("SmartPlaylistComposerCardGrid"));
    auto* grid = new SmartPlaylistCardGridLayout([](double width) { return filterPickerColumns(width); }, 12, m_emptyGrid);
    for (const SmartPlaylistFilterCategory category : allSmartPlaylistFilterCategories()) {
        auto* card = new SmartPlaylistDecisionCard(title(category), subtitle(category), symbol(category),
                                                   [this, category] { presentFilterPicker({category, std::nullopt}); },
                                                   *m_services.motion, m_emptyGrid);
        card->setObjectName(QStringLiteral("SmartPlaylistComposerCategoryCard"));
        grid->addWidget(card);
        m_emptyCards.append(card);
    }
    column->addWidget(m_emptyHeading);
    column->addWidget(m_emptyText);
    column->addWidget(m_emptyGrid);
    column->addStretch(1);
    m_emptyScroll->setWidget(m_emptyComposer);
    return m_emptyScroll;
}

void SmartPlaylistComposerView::buildOptionsMenu()
{
    m_optionsMenu->clear();
    const OptionalSession& session = m_model.smartPlaylistComposer();
    if (!session)
        return;
    QAction* live = m_optionsMenu->addAction(QStringLiteral("Keep playlist live"));
    live->setObjectName(QStringLiteral("SmartPlaylistKeepLive"));
    live->setCheckable(true);
    live->setChecked(session->isLive);
    connect(live, &QAction::toggled, this, [this](bool on) { setLive(on); });
    m_optionsMenu->addSeparator();

    QMenu* sortBy = m_optionsMenu->addMenu(QStringLiteral("Sort by"));
    sortBy->setObjectName(QStringLiteral("SmartPlaylistSortBy"));
    auto* fields = new QActionGroup(sortBy);
    for (const SmartPlaylistRuleField field : sortFields()) {
        QAction* choice = sortBy->addAction(displayName(field));
        choice->setCheckable(true);
        choice->setChecked(session->rules.sort.field == field);
        fields->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, field] { setSortField(field); });
    }
    QMenu* order = m_optionsMenu->addMenu(QStringLiteral("Order"));
    order->setObjectName(QStringLiteral("SmartPlaylistOrder"));
    auto* directions = new QActionGroup(order);
    for (const bool ascending : {true, false}) {
        QAction* choice = order->addAction(ascending ? QStringLiteral("Ascending") : QStringLiteral("Descending"));
        choice->setCheckable(true);
        choice->setChecked(session->rules.sort.ascending == ascending);
        directions->addAction(choice);
        connect(choice, &QAction::triggered, this, [this, ascending] { setSortAscending(ascending); });
    }
    if (!session->isLive) {
        QAction* hint = m_optionsMenu->addAction(QStringLiteral("Snapshot playlists can be refreshed from the playlist detail view."));
        hint->setEnabled(false);
    }
}

// ---- Derived values ----

SmartPlaylistComposerFacts::Content SmartPlaylistComposerView::content() const
{
    return SmartPlaylistComposerFacts::content(m_model.smartPlaylistComposer(), m_model.smartPlaylistPreviewTracks().size());
}

QString SmartPlaylistComposerView::trackCountLabel() const
{
    return SmartPlaylistComposerFacts::trackCountLabel(m_model.smartPlaylistComposer(),
                                                       m_model.smartPlaylistPreviewTracks().size(),
                                                       m_model.smartPlaylistPreviewTotals().count);
}

QAbstractButton* SmartPlaylistComposerView::matchButton(SmartPlaylistMatch match) const
{
    return m_matchGroup->button(int(match));
}

int SmartPlaylistComposerView::emptyComposerColumns() const
{
    return static_cast<SmartPlaylistCardGridLayout*>(m_emptyGrid->layout())->columnsForWidth(m_emptyGrid->width());
}

QWidget* SmartPlaylistComposerView::noMatchState() const { return m_noMatch; }
SmartPlaylistFilterPickerView* SmartPlaylistComposerView::filterPicker() const { return m_picker.data(); }
QWidget* SmartPlaylistComposerView::noSessionState() const { return m_noSession; }

// ---- Edits ----

void SmartPlaylistComposerView::edit(const std::function<void(SmartPlaylistComposerSession&)>& change)
{
    OptionalSession session = m_model.smartPlaylistComposer();
    if (!session)
        return;
    const SmartPlaylistRules before = session->rules;
    change(*session);
    m_model.setSmartPlaylistComposer(session);
    // Live or snapshot changes only the count line: the matches stay, so nothing is read again.
    if (session->rules != before)
        m_model.refreshSmartPlaylistPreview();
}

void SmartPlaylistComposerView::appendRule(const SmartPlaylistRule& rule)
{
    edit([&](Session& session) { session.rules.rules.append(rule); });
}

void SmartPlaylistComposerView::replaceRule(const QUuid& id, const SmartPlaylistRule& rule)
{
    const OptionalSession& session = m_model.smartPlaylistComposer();
    if (!session)
        return;
    const QList<SmartPlaylistRule>& rules = session->rules.rules;
    const auto found = std::find_if(rules.cbegin(), rules.cend(), [&](const SmartPlaylistRule& r) { return r.id == id; });
    if (found == rules.cend())
        return;
    const qsizetype at = found - rules.cbegin();
    edit([&](Session& changed) {
        SmartPlaylistRule kept = rule;
        kept.id = id; // its place and its identity
        changed.rules.rules[at] = kept;
    });
}

void SmartPlaylistComposerView::deleteRule(const QUuid& id)
{
    edit([&](Session& session) { session.rules.rules.removeIf([&](const SmartPlaylistRule& r) { return r.id == id; }); });
}

void SmartPlaylistComposerView::setMatch(SmartPlaylistMatch match)
{
    edit([&](Session& session) { session.rules.match = match; });
}

void SmartPlaylistComposerView::setLive(bool live)
{
    edit([&](Session& session) { session.isLive = live; });
}

void SmartPlaylistComposerView::setSortField(SmartPlaylistRuleField field)
{
    edit([&](Session& session) { session.rules.sort.field = field; });
}

void SmartPlaylistComposerView::setSortAscending(bool ascending)
{
    edit([&](Session& session) { session.rules.sort.ascending = ascending; });
}

void SmartPlaylistComposerView::playPreview()
{
    const QList<Track>& tracks = m_model.smartPlaylistPreviewTracks();
    if (!tracks.isEmpty() && m_services.engine)
        m_services.engine->playAlbumTracks(tracks, 0, true);
}

void SmartPlaylistComposerView::shufflePreview()
{
    const QList<Track>& tracks = m_model.smartPlaylistPreviewTracks();
    if (!tracks.isEmpty() && m_services.engine)
        m_services.engine->shuffleAlbumTracks(tracks, 0);
}

void SmartPlaylistComposerView::saveListeningContextPreview()
{
    const OptionalSession& session = m_model.smartPlaylistComposer();
    if (!session || !session->listeningContextPresetId)
        return;
    for (const ListeningContextPreset& preset : ListeningContextPresets::catalog()) {
        if (preset.id == *session->listeningContextPresetId) {
            m_model.saveListeningContextAsSmartPlaylist(preset);
            return;
        }
    }
}

void SmartPlaylistComposerView::presentFilterPicker(const FilterPickerPresentation& presentation)
{
    if (m_picker) {
        // A new presentation replaces the sheet that is up.
        m_picker->disconnect(this);
        m_picker->close();
        m_picker->deleteLater();
    }
    m_presentation = presentation;
    const bool editing = presentation.editing.has_value();
    const QUuid editedId = editing ? presentation.editing->id : QUuid();
    const auto mode = editing ? SmartPlaylistFilterPickerView::Mode::edit(*presentation.editing)
                              : SmartPlaylistFilterPickerView::Mode::add(presentation.preselected);
    const QPointer<SmartPlaylistComposerView> self(this);
    auto* picker = new SmartPlaylistFilterPickerView(
        mode, SmartPlaylistComposerFacts::topGenreNames(m_model.genres()),
        [self, editing, editedId](const SmartPlaylistRule& rule) {
            if (!self)
                return;
            if (editing)
                self->replaceRule(editedId, rule);
            else
                self->appendRule(rule);
            // The keys go on from the rule just made, not from whatever the closing sheet leaves.
            self->m_focusRule = editing ? editedId : rule.id;
            if (self->m_activeFilters->focusRule(*self->m_focusRule))
                self->m_focusRule.reset();
        },
        m_tokens, *m_services.motion, window());
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::finished, this, [this, picker] {
        if (m_picker == picker) {
            m_picker.clear();
            m_presentation.reset();
        }
    });
    m_picker = picker;
    PageFocus::enterWhenActivated(picker); // a sheet of its own: its focus drawn when the keys opened it
    picker->open();
}

// ---- Syncing ----

void SmartPlaylistComposerView::sync()
{
    const OptionalSession& session = m_model.smartPlaylistComposer();
    const QList<Track>& preview = m_model.smartPlaylistPreviewTracks();
    const bool preset = session && session->listeningContextPresetId;
    setWindowTitle(session ? session->name : QStringLiteral("Smart Playlist"));

    m_back->setText(backLabel(session));
    m_primary->setText(primaryTitle(session));
    m_primary->setEnabled(preset ? !preview.isEmpty() : session && !session->rules.rules.isEmpty());
    m_options->setVisible(!preset);

    const Content shown = content();
    m_pages->setCurrentWidget(shown == Content::noSession ? static_cast<QWidget*>(m_noSession) : m_composerScroll);
    if (!session)
        return;

    m_titleSymbolName = preset ? listeningContextSymbol(session).value_or(QStringLiteral("waveform")) : QStringLiteral("sparkles");
    m_titleSymbol->setPixmap(ThemeAssets::symbolPixmap(m_titleSymbolName, ThemeStyles::metrics(TextStyle::Caption).pixelSize + 2,
                                                       m_tokens.muted, devicePixelRatioF()));
    m_title->setFullText(session->name);
    m_subtitle->setText(session->presetSubtitle.value_or(QString()));
    m_subtitle->setVisible(preset && session->presetSubtitle);
    m_count->setText(trackCountLabel());
    m_actionRow->setVisible(shown == Content::preview);
    m_shuffle->setEnabled(!preview.isEmpty());

    m_filterCard->setVisible(!preset);
    const std::optional<qint64> pending = m_model.smartPlaylistTrackAnalysisWarningCount();
    m_banner->setVisible(pending.has_value());
    if (pending)
        m_bannerText->setText(analysisBannerText(*pending));
    const QList<SmartPlaylistRule>& rules = session->rules.rules;
    m_activeFilters->setVisible(!rules.isEmpty());
    if (m_activeFilters->rules() != rules)
        m_activeFilters->setRules(rules);
    if (m_focusRule && m_activeFilters->focusRule(*m_focusRule))
        m_focusRule.reset();
    m_match->setVisible(rules.size() >= 2);
    if (QAbstractButton* chosen = matchButton(session->rules.match); chosen && !chosen->isChecked())
        chosen->setChecked(true);

    switch (shown) {
    case Content::preview:
        m_lower->setCurrentWidget(m_tableArea);
        break;
    case Content::noMatch:
        m_lower->setCurrentWidget(m_noMatch);
        break;
    case Content::empty:
    case Content::noSession:
        m_lower->setCurrentWidget(m_emptyScroll);
        break;
    }
    syncPreview();
    // The table holds at most the preview's rows: its line counts them as the page's count does.
    m_trackList->setCountText(SmartPlaylistComposerFacts::trackCountLabel(
        std::nullopt, m_model.smartPlaylistPreviewTracks().size(), m_model.smartPlaylistPreviewTotals().count));
    layOut();
}

void SmartPlaylistComposerView::syncPreview()
{
    const QList<Track>& preview = m_model.smartPlaylistPreviewTracks();
    ConfigurableTrackTable& table = m_trackList->table();
    if (table.rows().tracks() == preview)
        return;
    table.rows().setTracks(preview);
    table.setPlaybackContext(TrackPlaybackContext{preview, std::nullopt, std::nullopt});
}

void SmartPlaylistComposerView::layOut()
{
    // The body's width: a shown scroll bar takes its room out of the right inset.
    const double width = m_composer->width() > 0 ? m_composer->width() : this->width();
    const double content = contentWidth(width);
    const int left = int(std::floor((width - content) / 2));
    const int right = std::max(0, int(width) - left - int(content));
    // The block starts at the cover's shadow room (never past the page's edge); the card at the content's edge.
    const int blockLeft = std::max(0, left - SmartPlaylistComposerCover::shadowMargin());
    m_topBlock->layout()->setContentsMargins(blockLeft, std::max(0, int(kTopPadding) - SmartPlaylistComposerCover::shadowMargin()),
                                             right, 16);
    m_cardRow->setContentsMargins(left - blockLeft, 0, 0, 0);
    // The scroll bar takes its width out of the right inset: the cards span the content width.
    const int bar = m_emptyScroll->width() - m_emptyScroll->viewport()->width();
    m_emptyComposer->layout()->setContentsMargins(left, 0, std::max(0, right - bar), 24);
    m_activeFilters->setUsesTwoColumns(content >= kTwoChipColumnsWidth);
    const double height = std::max(m_tableArea->height() - kBottomPadding, 0.0);
    m_trackList->setGeometry(left, 0, int(content), int(height));
}

// ---- Events ----

void SmartPlaylistComposerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The banner starts from fresh counts each time the page shows.
    m_model.refreshTrackAnalysisStats();
}

void SmartPlaylistComposerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOut();
}

bool SmartPlaylistComposerView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_tableArea || watched == m_emptyScroll || watched == m_composer) && event->type() == QEvent::Resize)
        layOut();
    return QWidget::eventFilter(watched, event);
}

void SmartPlaylistComposerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_tokens.background);
}

void SmartPlaylistComposerView::applyTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_cover->setTokens(tokens);
    m_trackList->setTokens(tokens);
    static_cast<SmartPlaylistSurface*>(m_filterCard)->setTokens(tokens);
    m_activeFilters->setTokens(tokens);
    m_noSession->setTokens(tokens);
    m_noMatch->setTokens(tokens);
    for (QAbstractButton* card : std::as_const(m_emptyCards))
        static_cast<SmartPlaylistCard*>(card)->setTokens(tokens);

    QPalette text = palette();
    text.setColor(QPalette::WindowText, tokens.foreground);
    text.setColor(QPalette::Window, tokens.background);
    m_title->setPalette(text);
    m_emptyHeading->setPalette(text);
    QPalette muted = text;
    muted.setColor(QPalette::WindowText, tokens.muted);
    m_subtitle->setPalette(muted);
    m_count->setPalette(muted);
    m_bannerText->setPalette(muted);
    m_emptyText->setPalette(muted);
    m_emptyScroll->viewport()->setAutoFillBackground(false);
    m_emptyComposer->setAutoFillBackground(false);

    PlaylistPageChrome::styleBar(m_back, m_options, tokens);
    PlaylistPageChrome::stylePlayButton(m_play, tokens);
    m_shuffle->setTokens(tokens); // neutral: no accent here
    m_addFilter->setIcon(ThemeAssets::symbolIcon(QStringLiteral("plus"), tokens.foreground));
    m_bannerSymbol->setPixmap(ThemeAssets::symbolPixmap(QStringLiteral("waveform.badge.magnifyingglass"),
                                                        ThemeStyles::metrics(TextStyle::Caption).pixelSize + 2, tokens.muted,
                                                        devicePixelRatioF()));
    sync();
    update();
}

} // namespace kavro
