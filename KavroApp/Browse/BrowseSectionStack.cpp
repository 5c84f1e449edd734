#include "KavroApp/Browse/BrowseSectionStack.h"

#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Support/PageFocus.h"

#include <QPointer>
#include <QStackedLayout>

namespace kavro {

void showStackedPage(QStackedLayout& layout, QWidget* page)
{
    QWidget* previous = layout.currentWidget();
    if (!page || page == previous || layout.indexOf(page) < 0)
        return;
    // The layout turns its widget's updates off for the switch and on after. Off, the old page's
    // hide marks nothing; on again, every widget of the new page is marked one by one, and an opaque
    // page is painted in a pass of its own and again in the window's. Hidden first, while updates are
    // on, the old page marks its whole area and the window's pass paints the new page once.
    QWidget* holder = layout.parentWidget();
    QPointer<QWidget> focus = holder ? holder->window()->focusWidget() : nullptr;
    const bool focusWasOnPrevious = focus && previous && previous->isAncestorOf(focus);
    if (previous)
        previous->hide();
    layout.setCurrentWidget(page);
    if (!focusWasOnPrevious || !focus)
        return;
    // The hide moved the focus off the old page, so the layout did not move it in: done here as it
    // would. The page's own last focus first, else its first stop.
    if (QWidget* inner = page->focusWidget(); inner && inner->isVisibleTo(page) && inner->isEnabled()) {
        inner->setFocus();
        return;
    }
    PageFocus::enter(page);
}

BrowseSectionStack::BrowseSectionStack(const BrowseSurfaceFactories& factories, BrowseEnvironment* environment, QWidget* parent)
    : QStackedWidget(parent), m_factories(factories), m_environment(environment), m_emptyPage(new QWidget(this))
{
    setObjectName(QStringLiteral("BrowseSectionStack"));
    // First, so it is the page a stack of one shows and later additions never take the top.
    addWidget(m_emptyPage);
    // The hints follow the page on top.
    connect(this, &QStackedWidget::currentChanged, this, [this] { updateGeometry(); });
}

QSize BrowseSectionStack::sizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->sizeHint() : QSize();
}

QSize BrowseSectionStack::minimumSizeHint() const
{
    const QWidget* page = currentWidget();
    return page ? page->minimumSizeHint().expandedTo(page->minimumSize()) : QSize();
}

bool BrowseSectionStack::hasHeightForWidth() const
{
    const QWidget* page = currentWidget();
    return page && page->hasHeightForWidth();
}

int BrowseSectionStack::heightForWidth(int width) const
{
    const QWidget* page = currentWidget();
    return page ? page->heightForWidth(width) : -1;
}

QWidget* BrowseSectionStack::mount(Section section)
{
    if (QWidget* built = m_widgets.value(section))
        return built;
    QWidget* widget = m_factories.makeSection(section, m_environment);
    // The stack lowers what it is given, and lowering marks the widget's rectangle for repainting
    // even while it is hidden: the page on show would repaint under a section built behind it. An
    // empty rectangle marks nothing; the stack sizes the widget when it is shown.
    widget->resize(0, 0);
    addWidget(widget);
    m_widgets.insert(section, widget);
    m_order.append(section);
    BrowseKeepAliveRegistry::markWarm(section);
    BrowseEphemeralParkRegistry::markWarm(section);
    Q_EMIT sectionMounted(section);
    return widget;
}

void BrowseSectionStack::showSection(std::optional<Section> section)
{
    QWidget* widget = section ? m_widgets.value(*section) : nullptr;
    showStackedPage(*static_cast<QStackedLayout*>(layout()), widget ? widget : m_emptyPage);
}

std::optional<LibraryNavigation::Section> BrowseSectionStack::shownSection() const
{
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it)
        if (it.value() == currentWidget())
            return it.key();
    return std::nullopt;
}

} // namespace kavro
