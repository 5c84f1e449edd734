#include "KavroApp/Browse/BrowseSectionStack.h"

#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"

namespace kavro {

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
    QWidget* next = widget ? widget : m_emptyPage;
    if (next == currentWidget())
        return;
    // The stacked layout turns this widget's updates off for a switch and on again after, and
    // turning them on marks every widget of the new page for repainting one by one: an opaque page
    // (or its scroll area) is then painted in a pass of its own and again in the window's. Held
    // here, the layout leaves them be, the old page's hide marks the area and the new page paints
    // once in the window's pass. Only this widget's own flag is held, never its pages'; what the
    // switch does to focus stays the layout's.
    const bool hold = isVisible() && updatesEnabled();
    if (hold)
        setAttribute(Qt::WA_UpdatesDisabled, true);
    setCurrentWidget(next);
    if (hold)
        setAttribute(Qt::WA_UpdatesDisabled, false);
}

std::optional<LibraryNavigation::Section> BrowseSectionStack::shownSection() const
{
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it)
        if (it.value() == currentWidget())
            return it.key();
    return std::nullopt;
}

} // namespace kavro
