/*
 * Turns a library model into ready tag views by filling two structs: a config with the looks and
 * click actions, and bindings with the settings keys and list readers. Control runs from
 * registerSurface, which hands makeSurface to the factories, through makeSurface to make, which
 * builds the view, connects the model's change signals to tagsChanged and fills it once. The
 * bindings read the lists from the model at each call, so no copy is held here. The genre and
 * composer halves share no state.
 */
#include "KavroApp/Tags/TagSectionViews.h"

#include "KavroApp/Browse/BrowseSectionSurface.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Browse/TagBrowseSortKey.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Tags/BrowseTagsToolbar.h"

#include <QPointer>

namespace kavro {

// ---- Genres ----

BrowseTagsConfig GenreGridView::config(LibraryModel& model)
{
    // The callbacks below live on inside the config, so they hold a guarded pointer: once the
    // model is destroyed m turns null, isPinned answers false and the other actions do nothing.
    const QPointer<LibraryModel> m(&model);
    BrowseTagsConfig config;
    config.kind = BrowseTagKind::genres;
    config.title = QStringLiteral("Genres");
    config.systemImage = QStringLiteral("tag.fill");
    config.showsGenrePatterns = true;
    config.genreTileUsesColor = false;
    config.showsGenrePinning = true;
    config.useCircularGridPlaceholder = false;
    config.usesListSplitLayout = true;
    config.showsInlineTileSizeSlider = false;
    config.isPinned = [m](const QString& name) { return m && m->pinnedGenreNames().contains(name); };
    config.onTogglePin = [m](const QString& name) {
        if (!m)
            return;
        // The state is read at the click, not when the view was drawn, so the toggle follows what
        // the model holds at that moment.
        if (m->pinnedGenreNames().contains(name))
            m->unpinGenre(name);
        else
            m->pinGenre(name);
    };
    config.onSelect = [m](const QString& name) {
        if (m)
            m->drillToGenre(name);
    };
    return config;
}

BrowseTagsView* GenreGridView::make(BrowseTagsServices services, QWidget* parent)
{
    // services.model must be set, as it is dereferenced at once. The list readers below capture
    // the model by reference, so it has to live as long as they are called.
    LibraryModel& model = *services.model;
    BrowseTagsBindings bindings;
    bindings.tagSortSettingsKey = genreBrowseTagSortSettingsKey.toString();
    bindings.viewModeSettingsKey = genresBrowseViewModeSettingsKey.toString();
    bindings.tags = [&model] { return model.genres(); };
    bindings.pinnedTags = [&model] { return model.pinnedGenreSummaries(model.genres()); };
    auto* view = new BrowseTagsView(services, config(model), std::move(bindings), parent);
    QObject::connect(&model, &LibraryModel::genresChanged, view, &BrowseTagsView::tagsChanged);
    // Pin changes arrive by their own signal; without this connection a pin or unpin would leave
    // the view with the pinned list it read before.
    QObject::connect(&model, &LibraryModel::pinnedGenreNamesChanged, view, &BrowseTagsView::tagsChanged);
    // The signals report later changes, so lists already in the model need this first call.
    view->tagsChanged();
    return view;
}

QWidget* GenreGridView::makeSurface(BrowseEnvironment* environment)
{
    return makeBrowseSectionSurface<BrowseTagsView, &BrowseTagsView::toolbar>(
        environment, [](const BrowseTagsServices& services) { return make(services); });
}

void GenreGridView::registerSurface(BrowseSurfaceFactories& factories)
{
    factories.setSectionFactory(LibraryNavigation::Section::genres, &GenreGridView::makeSurface);
}

// ---- Composers ----

BrowseTagsConfig ComposerGridView::config(LibraryModel& model)
{
    const QPointer<LibraryModel> m(&model);
    BrowseTagsConfig config;
    config.kind = BrowseTagKind::composers;
    config.title = QStringLiteral("Composers");
    config.systemImage = QStringLiteral("music.quarternote.3");
    config.showsGenrePatterns = false;
    config.genreTileUsesColor = false;
    config.showsGenrePinning = false;
    config.useCircularGridPlaceholder = true;
    config.usesListSplitLayout = false;
    config.showsInlineTileSizeSlider = true;
    config.onSelect = [m](const QString& name) {
        if (m)
            m->drillToComposer(name);
    };
    return config;
}

BrowseTagsView* ComposerGridView::make(BrowseTagsServices services, QWidget* parent)
{
    LibraryModel& model = *services.model;
    BrowseTagsBindings bindings;
    bindings.tagSortSettingsKey = composerBrowseTagSortSettingsKey.toString();
    bindings.tags = [&model] { return model.composers(); };
    // An empty list answers the reader, in line with showsGenrePinning being false and isPinned
    // and onTogglePin being left unset in the config.
    bindings.pinnedTags = [] { return QList<BrowseTagSummary>{}; };
    auto* view = new BrowseTagsView(services, config(model), std::move(bindings), parent);
    QObject::connect(&model, &LibraryModel::composersChanged, view, &BrowseTagsView::tagsChanged);
    view->tagsChanged();
    return view;
}

QWidget* ComposerGridView::makeSurface(BrowseEnvironment* environment)
{
    return makeBrowseSectionSurface<BrowseTagsView, &BrowseTagsView::toolbar>(
        environment, [](const BrowseTagsServices& services) { return make(services); });
}

void ComposerGridView::registerSurface(BrowseSurfaceFactories& factories)
{
    factories.setSectionFactory(LibraryNavigation::Section::composers, &ComposerGridView::makeSurface);
}

} // namespace kavro
