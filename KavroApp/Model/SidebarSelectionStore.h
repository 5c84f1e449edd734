// The section the sidebar highlights. The model's section switch writes it first, before the main
// surface commits, so the highlight moves within the click. One per model; main thread.
#pragma once

#include <QObject>

#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class SidebarSelectionStore final : public QObject {
    Q_OBJECT
    using Section = LibraryNavigation::Section;

public:
    using QObject::QObject;

    KAVRO_OBSERVABLE(Section, section, setSection, public, Section::home)
};

} // namespace kavro
