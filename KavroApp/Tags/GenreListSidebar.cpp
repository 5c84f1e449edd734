/*
 * Shows the genres as a selectable list, and swaps it for a placeholder while loading or for a
 * message when a search finds none. The rows come from the two lists last handed in, combined with
 * the model's pins and the stored state of the favourites fold. A pick is written to the model,
 * and the model's change signal brings it back to the list, so clicks, shuffles and selections
 * made elsewhere end in the same highlight. The services' model must be set and outlive the
 * sidebar, while the settings and environment may be null.
 */
#include "KavroApp/Tags/GenreListSidebar.h"

#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/GenreContextMenu.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Tags/TagGridView.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QResizeEvent>

namespace kavro {

namespace {

BrowseEmptyStateContent genresSearchMissContent()
{
    const BrowseLayeredIconStyle style{QStringLiteral("magnifyingglass"), QStringLiteral("magnifyingglass"), 0.54};
    return {QStringLiteral("No matching genres"), BrowseEmptyStateCopy::searchMiss(QStringLiteral("genres")), style,
            GenreListSidebar::searchMissMinHeight};
}

} // namespace

GenreListSidebar::GenreListSidebar(BrowseTagsServices services, BrowseTagsConfig config, BrowseTagsPlayActions actions,
                                   QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_config(std::move(config)),
      m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("genreListSidebar"));
    MotionPreference& motion = m_services.motion ? *m_services.motion : MotionPreference::system();
    m_list = new TagListView(TagListView::Style::sidebar, motion, this);
    m_list->setObjectName(QStringLiteral("genreListSidebarRows"));
    m_list->setAccessibleName(QStringLiteral("Genres"));
    m_skeleton = new GenreListSidebarSkeleton(skeletonRowCount, this);
    m_skeleton->hide();
    // The message sits in a host that covers the whole sidebar, so showing or hiding the host is
    // enough to switch it.
    m_missHost = new QWidget(this);
    m_missHost->hide();
    m_miss = new BrowseEmptyStateView(motion, m_missHost);
    m_miss->setContent(genresSearchMissContent());
    m_fade = browseScrollBottomFade(this, BrowseContentBottomScrollFade::Canvas::background);

    LibraryModel& model = *m_services.model;
    connect(m_list, &TagListView::tagClicked, this,
            [&model](const BrowseTagSummary& tag) { model.setGenreListSelection(tag.name); });
    connect(m_list, &TagListView::playClicked, this, [this](const BrowseTagSummary& tag) { m_actions.playTag(tag); });
    // Shuffle leaves its genre selected, as Play does through its own selection.
    connect(m_list, &TagListView::shuffleClicked, this, [this, &model](const BrowseTagSummary& tag) {
        model.setGenreListSelection(tag.name);
        m_actions.shuffleTag(tag);
    });
    connect(m_list, &TagListView::tagContextMenu, this, [this, &model](const BrowseTagSummary& tag, const QPoint& at) {
        // Without pinning there is no menu at all, and isPinned is not called.
        if (!m_config.showsGenrePinning)
            return;
        GenreContextMenu::Inputs inputs;
        inputs.genreName = tag.name;
        inputs.isPinned = m_config.isPinned(tag.name);
        // The callback and the name are captured by value, so the action depends on neither the
        // sidebar nor the tag reference passed to this handler.
        inputs.onTogglePin = [toggle = m_config.onTogglePin, name = tag.name] { toggle(name); };
        GenreContextMenu::popup(model, m_services.engine, inputs, this, at);
    });
    // Only the setting is flipped here. The store's valueChanged then runs rebuild, which passes
    // the new state to the list. Without a store the fold stays open.
    connect(m_list, &TagListView::foldToggled, this, [this] {
        if (m_services.settings)
            m_services.settings->setBool(TagGridView::favouriteSectionVisibleSettingsKey, !favouritesVisible());
    });
    // Assistive technology may select a row itself: that is a pick like a click.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, &model] {
        const QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
        // An empty selection is ignored, so the clear() in syncSelection does not erase the
        // model's choice.
        if (rows.size() != 1)
            return;
        const QString name = m_list->entries().entry(rows.first().row()).tag.name;
        // Stops the echo: when syncSelection selects a row, the model already holds that name and
        // is not set again.
        if (model.genreListSelection() != name)
            model.setGenreListSelection(name);
    });
    connect(&model, &LibraryModel::genreListSelectionChanged, this, &GenreListSidebar::syncSelection);
    connect(&model, &LibraryModel::pinnedGenreNamesChanged, this, &GenreListSidebar::rebuild);
    connect(&model, &LibraryModel::genresChanged, this, &GenreListSidebar::rebuild);
    if (m_services.settings)
        connect(m_services.settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
            if (key == TagGridView::favouriteSectionVisibleSettingsKey)
                rebuild();
        });
    if (m_services.environment)
        m_services.environment->followThemeAndSkeletons(
            this, [this](const ThemeTokens& tokens) { setTokens(tokens); }, [](bool) {});
    // setSearchState returns early on unchanged flags, so the first rows and the first visibility
    // have to be established here.
    rebuild();
    showContentCase();
}

GenreListSidebar::~GenreListSidebar() = default;

bool GenreListSidebar::favouritesVisible() const
{
    // A missing store or a value never written counts as visible, so the first toggle stores
    // false.
    return !m_services.settings || m_services.settings->boolValue(TagGridView::favouriteSectionVisibleSettingsKey).value_or(true);
}

void GenreListSidebar::setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned)
{
    // Touches the rows only. They may be refilled while the placeholder covers for them, since the
    // case shown depends on setSearchState alone.
    m_pinned = pinned;
    m_unpinned = unpinned;
    rebuild();
}

void GenreListSidebar::setSearchState(bool loading, bool miss)
{
    if (loading == m_loading && miss == m_searchMiss)
        return;
    m_loading = loading;
    m_searchMiss = miss;
    showContentCase();
}

void GenreListSidebar::setTokens(const ThemeTokens& tokens)
{
    m_list->setTokens(tokens);
    m_miss->setTokens(tokens);
    m_fade->setTokens(tokens);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, tokens.background);
    setPalette(palette);
    setAutoFillBackground(true);
}

void GenreListSidebar::rebuild()
{
    const LibraryModel& model = *m_services.model;
    TagListSections::Inputs in;
    in.pinned = m_pinned;
    in.unpinned = m_unpinned;
    in.showsGenrePinning = m_config.showsGenrePinning;
    // Asked of all the model's genres rather than of m_pinned, so it can be true while the pinned
    // list handed in is empty.
    in.hasPinnedTags = !model.pinnedGenreSummaries(model.genres()).isEmpty();
    in.favouritesVisible = favouritesVisible();
    m_list->setFavouritesExpanded(in.favouritesVisible);
    m_list->setEntries(TagListSections::sidebar(in));
    // New entries can move a genre to another row, so the selection is looked up again by name.
    syncSelection();
}

void GenreListSidebar::syncSelection()
{
    QItemSelectionModel& selection = *m_list->selectionModel();
    const std::optional<QString> selected = m_services.model->genreListSelection();
    // With nothing selected, or a genre that has no row, this is -1; the index is then used only
    // behind the row >= 0 checks.
    const int row = selected ? m_list->entries().rowOfTag(*selected) : -1;
    const QModelIndex index = m_list->entries().index(row, 0);
    const bool keys = m_list->hasFocus();
    // Nothing to do if this row alone is selected. With keyboard focus it must be the current row
    // as well, so a row that is selected but not current still goes through setCurrentIndex.
    if (row >= 0 && selection.isSelected(index) && selection.selectedIndexes().size() == 1
        && (!keys || selection.currentIndex() == index))
        return;
    // Never scrolls: a selection made elsewhere leaves the list where it is. While the list has the
    // keys the chosen row is its current one too, which a reader hears (a current row reads as
    // focused, so only then).
    if (row >= 0 && keys)
        selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else if (row >= 0)
        selection.select(index, QItemSelectionModel::ClearAndSelect);
    else
        selection.clear();
    m_list->viewport()->update();
}

void GenreListSidebar::showContentCase()
{
    // Loading wins over a miss: with both flags true the placeholder shows, and the message
    // appears once loading turns false.
    m_contentCase = m_loading ? ContentCase::skeleton : m_searchMiss ? ContentCase::searchMiss : ContentCase::rows;
    m_list->setVisible(m_contentCase == ContentCase::rows);
    m_skeleton->setVisible(m_contentCase == ContentCase::skeleton);
    m_missHost->setVisible(m_contentCase == ContentCase::searchMiss);
    m_fade->raise();
}

void GenreListSidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_list->setGeometry(rect());
    m_skeleton->setGeometry(rect());
    m_missHost->setGeometry(rect());
    const int missHeight = std::max(int(searchMissMinHeight), m_miss->sizeHint().height());
    // The width loses the padding on both sides and stops at 0, so a sidebar narrower than the two
    // paddings does not produce a negative width.
    m_miss->setGeometry(TagListView::sidebarHorizontalPadding, TagListView::sidebarVerticalPadding + searchMissTopPadding,
                        std::max(0, width() - 2 * TagListView::sidebarHorizontalPadding), missHeight);
}

} // namespace kavro
