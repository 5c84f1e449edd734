// The instant page of a section whose surface is still being built, so a click answers at once: the
// section's title, the theme's background and a skeleton laid out like the surface that is coming.
// It holds no data and starts no loading. The skeletons come from the content factory the window
// installs (they live with their surfaces); without one the page is the background alone. Each
// appearance tells the readiness log "<Section>.shell" with "optimistic=1". Main thread.
#pragma once

#include <functional>
#include <QPointer>
#include <QWidget>

#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

class BrowseOptimisticSectionShell final : public QWidget {
    Q_OBJECT
public:
    // Makes the section's skeleton as a child of parent; null draws nothing (the sandboxes).
    using ContentFactory = std::function<QWidget*(LibraryNavigation::Section section, QWidget* parent)>;
    // Process-wide: the one main window installs it.
    static void setContentFactory(ContentFactory factory);

    explicit BrowseOptimisticSectionShell(LibraryNavigation::Section section, QWidget* parent = nullptr);

    LibraryNavigation::Section section() const noexcept { return m_section; }
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    LibraryNavigation::Section m_section;
    QPointer<QWidget> m_content;
};

// Whether the detail column covers the section the user just picked (selected) with its placeholder
// while the model still shows another (content): not for search and home, whose own surfaces come up
// at once, and not for a section whose surface is already built.
bool showsOptimisticContentShell(LibraryNavigation::Section selected, LibraryNavigation::Section content);

} // namespace kavro
