#include "KavroApp/Shell/RootModelSources.h"

#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

DefaultRootModelSources::DefaultRootModelSources(LibraryModel& model, QObject* parent) : RootModelSources(parent), m_model(model)
{
    connect(&model.navigation, &MainSurfaceNavigationStore::sectionChanged, this, &RootModelSources::changed);
    connect(&model, &LibraryModel::repositoryChanged, this, &RootModelSources::changed);
}

LibraryNavigation::Section DefaultRootModelSources::sidebarSelection() const { return m_model.navigation.section(); }

QString DefaultRootModelSources::browseStatusLine() const
{
    return m_model.repository() ? QString() : QStringLiteral("—");
}

void DefaultRootModelSources::selectSection(LibraryNavigation::Section section)
{
    m_model.navigation.setSection(section);
    m_model.setContentSection(section);
}

} // namespace kavro
