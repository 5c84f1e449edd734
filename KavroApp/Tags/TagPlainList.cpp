/*
 * Feeds one child TagListView from two stored tag lists and passes its clicks to the config's
 * callbacks. New lists, the model's genre and pin signals and the stored fold setting all end in
 * rebuild(). The fold chevron only writes that setting; the rows follow once the store reports the
 * change. Theme tokens go straight to the list.
 */
#include "KavroApp/Tags/TagPlainList.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/GenreContextMenu.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/TagTileArtwork.h"
#include "KavroApp/Tags/TagGridView.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QResizeEvent>

namespace kavro {

// services.model must be set, since rebuild() dereferences it; motion, settings and environment
// may be null and are tested first.
TagPlainList::TagPlainList(BrowseTagsServices services, BrowseTagsConfig config, QWidget* parent)
    : QWidget(parent), m_services(services), m_config(std::move(config))
{
    setObjectName(QStringLiteral("tagPlainList"));
    MotionPreference& motion = m_services.motion ? *m_services.motion : MotionPreference::system();
    const auto style = m_config.showsGenrePinning ? TagListView::Style::plainPinning : TagListView::Style::plainRows;
    m_list = new TagListView(style, motion, this);
    m_list->setAccessibleName(m_config.title);
    // The look is worked out once, while the tokens are read at each paint so that a theme change
    // shows.
    if (!m_config.showsGenrePinning)
        m_list->setArtworkPainter([this, look = TagTileArtwork::Look::of(m_config)](
                                      QPainter& painter, const QRectF& frame, const BrowseTagSummary& tag) {
            TagTileArtwork::paint(painter, frame, tag.name, look, TagRowStyle::listRow, m_list->tokens());
        });
    connect(m_list, &TagListView::tagClicked, this, [this](const BrowseTagSummary& tag) { m_config.onSelect(tag.name); });
    connect(m_list, &TagListView::tagContextMenu, this, [this](const BrowseTagSummary& tag, const QPoint& at) {
        if (!m_config.showsGenrePinning)
            return;
        GenreContextMenu::Inputs inputs;
        inputs.genreName = tag.name;
        inputs.isPinned = m_config.isPinned(tag.name);
        // Callback and name are copied, so the action needs neither this widget nor the signal's
        // tag reference.
        inputs.onTogglePin = [toggle = m_config.onTogglePin, name = tag.name] { toggle(name); };
        GenreContextMenu::popup(*m_services.model, m_services.engine, inputs, this, at);
    });
    // No rebuild() here: the write comes back through valueChanged below. Without a settings store
    // the click does nothing.
    connect(m_list, &TagListView::foldToggled, this, [this] {
        if (m_services.settings)
            m_services.settings->setBool(TagGridView::favouriteSectionVisibleSettingsKey, !favouritesVisible());
    });
    connect(m_services.model, &LibraryModel::pinnedGenreNamesChanged, this, &TagPlainList::rebuild);
    connect(m_services.model, &LibraryModel::genresChanged, this, &TagPlainList::rebuild);
    if (m_services.settings)
        connect(m_services.settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
            if (key == TagGridView::favouriteSectionVisibleSettingsKey)
                rebuild();
        });
    if (m_services.environment)
        m_services.environment->followThemeAndSkeletons(
            this, [this](const ThemeTokens& tokens) { setTokens(tokens); }, [](bool) {});
    rebuild();
}

TagPlainList::~TagPlainList() = default;

// No store and no stored value both count as shown; only a stored false folds the section.
bool TagPlainList::favouritesVisible() const
{
    return !m_services.settings || m_services.settings->boolValue(TagGridView::favouriteSectionVisibleSettingsKey).value_or(true);
}

// The lists are kept because a later signal rebuilds the rows from them without the caller.
void TagPlainList::setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned)
{
    m_pinned = pinned;
    m_unpinned = unpinned;
    rebuild();
}

void TagPlainList::setTokens(const ThemeTokens& tokens) { m_list->setTokens(tokens); }

void TagPlainList::rebuild()
{
    const LibraryModel& model = *m_services.model;
    TagListSections::Inputs in;
    in.pinned = m_pinned;
    in.unpinned = m_unpinned;
    in.showsGenrePinning = m_config.showsGenrePinning;
    // Asks the model, not the lists given: with 3 pinned genres there and an empty m_pinned this
    // is still true.
    in.hasPinnedTags = m_config.showsGenrePinning && !model.pinnedGenreSummaries(model.genres()).isEmpty();
    in.favouritesVisible = favouritesVisible();
    m_list->setFavouritesExpanded(in.favouritesVisible);
    m_list->setEntries(TagListSections::plainList(in));
}

void TagPlainList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // No layout manages the list, so it is sized by hand.
    m_list->setGeometry(rect());
}

} // namespace kavro
