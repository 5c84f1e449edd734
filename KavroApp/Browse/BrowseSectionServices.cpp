/*
 * Holds the steps that section surfaces share: gathering the objects they are built with,
 * colouring them, passing on search text and telling whether they own the navigation chrome.
 */
#include "KavroApp/Browse/BrowseSectionServices.h"

#include <QAbstractScrollArea>
#include <QPalette>

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSectionSurface.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

BrowseSectionServices BrowseSectionServices::of(BrowseEnvironment& environment)
{
    // The motion member stays null here, which leaves the choice to the surface.
    BrowseSectionServices services;
    services.model = &environment.model();
    services.settings = &SettingsStore::standard();
    services.scheduler = &Scheduler::main();
    services.engine = &environment.engine();
    services.environment = &environment;
    return services;
}

void setBrowseSectionPalette(QWidget& surface, const ThemeTokens& tokens)
{
    QPalette palette = surface.palette();
    palette.setColor(QPalette::Window, tokens.background);
    palette.setColor(QPalette::Base, tokens.background);
    palette.setColor(QPalette::WindowText, tokens.foreground);
    surface.setPalette(palette);
    // A scroll area shows its content in its viewport, a widget of its own, so the palette and the
    // repaint must go there too.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&surface)) {
        area->viewport()->setPalette(palette);
        area->viewport()->update();
    } else {
        surface.update();
    }
}

bool takeBrowseSectionSearch(QString& stored, const QString& text, BrowseToolbarPrimaryActions& field,
                             LibraryModel& model)
{
    if (text == stored)
        return false;
    // Kept before the field is touched: if setting the field reports the same text back here, the
    // test above ends that second call.
    stored = text;
    if (field.searchText() != text)
        field.setSearchText(text);
    model.scheduleBrowseSurfaceQueryUpdate(text);
    return true;
}

bool ownsBrowseSectionChrome(const LibraryModel& model, LibraryNavigation::Section section)
{
    return model.contentSection() == section && !model.navigation.drill();
}

} // namespace kavro
