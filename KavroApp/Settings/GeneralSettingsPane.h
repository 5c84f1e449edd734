// The General settings pane. Its everyday settings are not here yet; in the support build it
// carries the library database check. Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class LibraryHealthCheckSection;
class LibraryModel;

class GeneralSettingsPane final : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPane(LibraryModel& library, QWidget* parent = nullptr);

    // The library database check; null outside the support build.
    LibraryHealthCheckSection* healthCheck() const { return m_healthCheck; }

private:
    LibraryHealthCheckSection* m_healthCheck = nullptr;
};

} // namespace kavro
