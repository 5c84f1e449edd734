#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

// Stand-in: switches the navigation and the content section at once.
void LibraryModel::selectSection(Section section, bool)
{
    navigation.setSection(section);
    setContentSection(section);
}

void LibraryModel::selectLibrarySource(std::optional<qint64> folderId)
{
    setSelectedLibraryFolderId(folderId);
    selectSection(Section::library, false);
}

} // namespace kavro
