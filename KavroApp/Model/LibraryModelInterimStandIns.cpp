// Stand-in for the Home rows until their own source arrives.
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

void LibraryModel::reloadHomeHighlights() {}

} // namespace kavro
