// The Home screen of a library without tracks. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class BrowseEnvironment;

class HomeEmptyLibraryScreen : public QWidget {
    Q_OBJECT
public:
    explicit HomeEmptyLibraryScreen(BrowseEnvironment& environment, QWidget* parent = nullptr);
};

} // namespace kavro
