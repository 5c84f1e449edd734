// What the main surface shows: the section, the drill page on top of it with its loaded tracks and the
// headline of an open artist drill. Only the library model writes it; views observe it. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QObject>

#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class MainSurfaceNavigationStore final : public QObject {
    Q_OBJECT
    using Section = LibraryNavigation::Section;
    using OptionalDrill = std::optional<LibraryNavigation::DrillRoute>;
    using OptionalDrillContext = std::optional<LibraryNavigation::DrillContext>;

public:
    using QObject::QObject;

    KAVRO_OBSERVABLE(Section, section, setSection, public, Section::home)
    KAVRO_OBSERVABLE(OptionalDrill, drill, setDrill, public)
    KAVRO_OBSERVABLE(std::optional<QString>, browseArtistDrillHeadline, setBrowseArtistDrillHeadline, public)
    KAVRO_OBSERVABLE(OptionalDrillContext, drillContext, setDrillContext, public)
    // When true the next main-surface change is shown without its entrance transition.
    KAVRO_OBSERVABLE(bool, suppressNextMainSurfaceEntrance, setSuppressNextMainSurfaceEntrance, public, false)

public:
    bool hasDrillContext() const noexcept { return drillContext().has_value(); }

    // Applies the update to every track with that id in the drill's track list and republishes the
    // drill context once; false (nothing published) when no such track is shown.
    bool patchDrillTrack(qint64 id, const std::function<void(Track&)>& update);
};

} // namespace kavro
