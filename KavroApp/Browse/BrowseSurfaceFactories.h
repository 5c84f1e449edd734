// Builds the widgets of the routed surfaces: one factory per section and one per kind of drill page,
// registered by each surface as it comes. A section with no factory gets an empty page; the router
// opens no drill without one. The surfaces sit above this floor, so the shell registers them
// (RootViewSeams::surfaceFactories()); tests make their own. Main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <QHash>
#include <type_traits>
#include <variant>

#include "LibraryCore/Browse/LibraryNavigation.h"

class QWidget;

namespace kavro {

class BrowseEnvironment;

class BrowseSurfaceFactories {
public:
    using Section = LibraryNavigation::Section;
    using DrillRoute = LibraryNavigation::DrillRoute;
    // The environment may be null (tests, previews); the widget is handed to the caller unparented.
    using SectionFactory = std::function<QWidget*(BrowseEnvironment* environment)>;
    using DrillFactory = std::function<QWidget*(const DrillRoute& route, BrowseEnvironment* environment)>;

    void setSectionFactory(Section section, SectionFactory factory) { m_sections.insert(section, std::move(factory)); }
    // For the drill pages of one case of DrillRoute (DrillRoute::Album, DrillRoute::Genre, ...).
    template <typename Case>
    void setDrillFactory(DrillFactory factory)
    {
        m_drills.insert(caseIndex<Case>(static_cast<DrillRoute::Value*>(nullptr)), std::move(factory));
    }

    QWidget* makeSection(Section section, BrowseEnvironment* environment) const;
    QWidget* makeDrill(const DrillRoute& route, BrowseEnvironment* environment) const;
    // Whether a page exists for this kind of drill.
    bool hasDrill(const DrillRoute& route) const;

private:
    template <typename Case, typename... Cases>
    static constexpr std::size_t caseIndex(std::variant<Cases...>*)
    {
        static_assert((std::is_same_v<Case, Cases> || ...), "not a case of DrillRoute");
        std::size_t index = 0;
        bool found = false;
        ((found = found || std::is_same_v<Case, Cases>, index += found ? 0 : 1), ...);
        return index;
    }

    QHash<Section, SectionFactory> m_sections;
    QHash<std::size_t, DrillFactory> m_drills;
};

} // namespace kavro
