// Stand-ins for the Home rows and the library source reload until their own sources arrive.
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

void LibraryModel::reloadHomeHighlights() {}

void LibraryModel::beginLibrarySourceReload(bool) {}

} // namespace kavro
