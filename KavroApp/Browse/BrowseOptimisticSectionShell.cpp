#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"

#include "KavroApp/Model/BrowseSectionRegistries.h"

namespace kavro {

using Section = LibraryNavigation::Section;

BrowseOptimisticSectionShell::BrowseOptimisticSectionShell(Section section, QWidget* parent)
    : QWidget(parent), m_section(section)
{
    setObjectName(QStringLiteral("BrowseOptimisticSectionShell"));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
}

bool showsOptimisticContentShell(Section selected, Section content)
{
    if (selected == content)
        return false;
    if (selected == Section::search || selected == Section::home)
        return false;
    return !isBrowseSectionWarm(selected);
}

} // namespace kavro
