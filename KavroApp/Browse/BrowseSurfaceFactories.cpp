#include "KavroApp/Browse/BrowseSurfaceFactories.h"

#include <QWidget>

#include "KavroApp/Home/HomeView.h"
#include "KavroApp/Search/SearchView.h"
#include "KavroApp/LibrarySource/LibrarySourceView.h"
#include "KavroApp/Songs/SongsListView.h"

namespace kavro {

namespace {

QWidget* emptyPage(const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    return page;
}

} // namespace

QWidget* BrowseSurfaceFactories::makeSection(Section section, BrowseEnvironment* environment) const
{
    const auto it = m_sections.constFind(section);
    QWidget* widget = it != m_sections.constEnd() && *it ? (*it)(environment) : nullptr;
    return widget ? widget : emptyPage(toText(section));
}

QWidget* BrowseSurfaceFactories::makeDrill(const DrillRoute& route, BrowseEnvironment* environment) const
{
    const auto it = m_drills.constFind(route.value().index());
    QWidget* widget = it != m_drills.constEnd() && *it ? (*it)(route, environment) : nullptr;
    return widget ? widget : emptyPage(QStringLiteral("drill"));
}

bool BrowseSurfaceFactories::hasDrill(const DrillRoute& route) const
{
    const auto it = m_drills.constFind(route.value().index());
    return it != m_drills.constEnd() && *it;
}

BrowseSurfaceFactories& BrowseSurfaceFactories::shared()
{
    static BrowseSurfaceFactories factories = [] {
        BrowseSurfaceFactories made;
        made.setSectionFactory(Section::home, &HomeView::make);
        made.setSectionFactory(Section::songs, &SongsListView::make);
        made.setSectionFactory(Section::search, &SearchView::make);
        made.setSectionFactory(Section::library, &LibrarySourceView::make);
        return made;
    }();
    return factories;
}

} // namespace kavro
