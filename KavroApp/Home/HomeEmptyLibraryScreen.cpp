#include "KavroApp/Home/HomeEmptyLibraryScreen.h"

namespace kavro {

HomeEmptyLibraryScreen::HomeEmptyLibraryScreen(BrowseEnvironment&, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("homeEmptyLibraryScreen"));
}

} // namespace kavro
