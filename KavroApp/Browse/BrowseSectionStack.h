// The one stack of section surfaces of the main window's browse area. Each section's widget is built
// the first time it is needed (shown or asked for ahead of time) and lives as long as the stack; a
// switch of section only changes the page on top. Building never changes the page shown: an empty
// page stays on top until a section is shown. Main thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QStackedWidget>

#include "LibraryCore/Browse/LibraryNavigation.h"

class QStackedLayout;

namespace kavro {

// Puts `page` (one of the layout's) on top so that a shown window paints it once, in one pass, and
// focus on the page it covers moves into it as the layout moves it.
void showStackedPage(QStackedLayout& layout, QWidget* page);

class BrowseEnvironment;
class BrowseSurfaceFactories;

class BrowseSectionStack final : public QStackedWidget {
    Q_OBJECT
public:
    using Section = LibraryNavigation::Section;

    // The factories and the environment must outlive the stack; the environment may be null.
    BrowseSectionStack(const BrowseSurfaceFactories& factories, BrowseEnvironment* environment, QWidget* parent = nullptr);

    bool isMounted(Section section) const { return m_widgets.contains(section); }
    QWidget* widgetFor(Section section) const { return m_widgets.value(section); }
    // Built sections, oldest first.
    const QList<Section>& mountedSections() const noexcept { return m_order; }

    // The section's widget, built now when it does not exist yet; a built section is recorded as warm
    // in its registry. Leaves the page shown as it is.
    QWidget* mount(Section section);
    // Puts the section's built widget on top, or the empty page for none or a section not built.
    void showSection(std::optional<Section> section);
    // The section whose widget is on top; none for the empty page.
    std::optional<Section> shownSection() const;

    // Only the page on top asks for room: a section built ahead of time (Favourites wants 483 high,
    // Search 608 wide) neither holds the window larger nor is measured while hidden.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    void sectionMounted(kavro::LibraryNavigation::Section section);

private:
    const BrowseSurfaceFactories& m_factories;
    BrowseEnvironment* m_environment;
    QWidget* m_emptyPage;
    QHash<Section, QWidget*> m_widgets;
    QList<Section> m_order;
};

} // namespace kavro
