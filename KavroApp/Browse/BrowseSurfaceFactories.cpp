/*
 * Looks up the factory registered for a section or drill and falls back to an empty named page, so
 * the caller gets a widget either way.
 */
#include "KavroApp/Browse/BrowseSurfaceFactories.h"

#include <QWidget>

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
    // An empty std::function counts as no factory, because calling one would throw; a null result
    // also ends in the empty page.
    QWidget* widget = it != m_sections.constEnd() && *it ? (*it)(environment) : nullptr;
    return widget ? widget : emptyPage(toText(section));
}

QWidget* BrowseSurfaceFactories::makeDrill(const DrillRoute& route, BrowseEnvironment* environment) const
{
    // Routes of the same variant case share one factory, which reads the details from the route.
    const auto it = m_drills.constFind(route.value().index());
    QWidget* widget = it != m_drills.constEnd() && *it ? (*it)(route, environment) : nullptr;
    return widget ? widget : emptyPage(QStringLiteral("drill"));
}

bool BrowseSurfaceFactories::hasDrill(const DrillRoute& route) const
{
    const auto it = m_drills.constFind(route.value().index());
    return it != m_drills.constEnd() && *it;
}

} // namespace kavro
