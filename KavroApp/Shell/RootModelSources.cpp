#include "KavroApp/Shell/RootModelSources.h"

#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

DefaultRootModelSources::DefaultRootModelSources(LibraryModel& model, QObject* parent) : RootModelSources(parent), m_model(model)
{
    connect(&model.sidebarSelection, &SidebarSelectionStore::sectionChanged, this, &RootModelSources::changed);
    connect(&model, &LibraryModel::browseStatusLineChanged, this, &RootModelSources::changed);
    connect(&model, &LibraryModel::selectedDeviceLibraryDeviceIdChanged, this, &RootModelSources::changed);
}

LibraryNavigation::Section DefaultRootModelSources::sidebarSelection() const { return m_model.sidebarSelection.section(); }

QString DefaultRootModelSources::browseStatusLine() const { return m_model.browseStatusLine(); }

std::optional<QString> DefaultRootModelSources::selectedDeviceLibraryDeviceId() const
{
    return m_model.selectedDeviceLibraryDeviceId();
}

void DefaultRootModelSources::selectSection(LibraryNavigation::Section section)
{
    m_model.selectSection(section, false);
}

} // namespace kavro
