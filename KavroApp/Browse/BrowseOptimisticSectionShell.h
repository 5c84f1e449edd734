// The instant placeholder of a section whose surface is still being built: for now a page in the
// theme's background colour (the window palette's Window role), so a click answers at once and the
// old surface does not show through. Main thread.
#pragma once

#include <QWidget>

#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

class BrowseOptimisticSectionShell final : public QWidget {
    Q_OBJECT
public:
    explicit BrowseOptimisticSectionShell(LibraryNavigation::Section section, QWidget* parent = nullptr);

    LibraryNavigation::Section section() const noexcept { return m_section; }

private:
    LibraryNavigation::Section m_section;
};

// Whether the detail column covers the section the user just picked (selected) with its placeholder
// while the model still shows another (content): not for search and home, whose own surfaces come up
// at once, and not for a section whose surface is already built.
bool showsOptimisticContentShell(LibraryNavigation::Section selected, LibraryNavigation::Section content);

} // namespace kavro
