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
    setCurrentWidget(widget ? widget : m_emptyPage);
}

std::optional<LibraryNavigation::Section> BrowseSectionStack::shownSection() const
{
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it)
        if (it.value() == currentWidget())
            return it.key();
    return std::nullopt;
}

} // namespace kavro
