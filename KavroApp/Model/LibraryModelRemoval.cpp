// Removal requests: building one and opening or closing its confirmation. Carrying a removal out
// comes later; until then a request's provenance plan is empty.
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

LibraryRemovalRequest LibraryModel::buildRemovalRequest(const LibraryRemovalRequest::Target& target) const
{
    LibraryRemovalRequest request;
    request.target = target;
    request.provenancePlan = LibraryRemovalProvenancePlan::empty();
    if (navigation.section() == Section::library)
        request.libraryFolderId = selectedLibraryFolderId();
    return request;
}

void LibraryModel::presentRemovalRequest(const LibraryRemovalRequest& request)
{
    libraryRemovalCoordinator.setPendingRequest(request);
    libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(false);
    libraryRemovalCoordinator.resetProgress();
    setActiveRemovalRequest(request);
}

void LibraryModel::dismissLibraryRemoval()
{
    setActiveRemovalRequest(std::nullopt);
    libraryRemovalCoordinator.setPendingRequest(std::nullopt);
    libraryRemovalCoordinator.setDeleteDeviceLocalFilesFromDisk(false);
    libraryRemovalCoordinator.resetProgress();
}

} // namespace kavro
