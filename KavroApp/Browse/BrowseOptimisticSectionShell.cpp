/*
 * Fills a page at once for a section whose surface may not exist yet. The constructor asks a
 * process-wide factory for one child widget, which is then stretched over the page on every
 * resize. Whether such a page is wanted at all is a separate question, answered by
 * showsOptimisticContentShell from the two sections and the warm registries.
 */
#include "KavroApp/Browse/BrowseOptimisticSectionShell.h"

#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "LibraryCore/Support/KavroPerf.h"

namespace kavro {

using Section = LibraryNavigation::Section;

namespace {
BrowseOptimisticSectionShell::ContentFactory& contentFactory()
{
    static BrowseOptimisticSectionShell::ContentFactory factory;
    return factory;
}
} // namespace

void BrowseOptimisticSectionShell::setContentFactory(ContentFactory factory) { contentFactory() = std::move(factory); }

BrowseOptimisticSectionShell::BrowseOptimisticSectionShell(Section section, QWidget* parent)
    : QWidget(parent), m_section(section)
{
    setObjectName(QStringLiteral("BrowseOptimisticSectionShell"));
    // The navigation title of the section.
    setWindowTitle(toText(section));
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    // Read once: a factory installed later doesn't reach pages already built. It may also return
    // null, hence the test below.
    if (const auto& factory = contentFactory())
        m_content = factory(section, this);
    if (m_content)
        m_content->setGeometry(rect());
}

void BrowseOptimisticSectionShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

void BrowseOptimisticSectionShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    KavroPerf::info(QStringLiteral("contentReady surface=%1.shell optimistic=1").arg(toText(m_section)));
}

bool showsOptimisticContentShell(Section selected, Section content)
{
    if (selected == content)
        return false;
    if (selected == Section::search || selected == Section::home)
        return false;
    // Picking albums while songs shows gives true until albums is marked warm, then false.
    return !isBrowseSectionWarm(selected);
}

} // namespace kavro
