/*
 * Places a fixed-width sidebar and a flexible albums column side by side and paints the divider
 * between them. Lists, albums and search state are passed straight to the child concerned; the
 * view itself keeps only the theme tokens for the divider and a flag for its first appearance.
 */
#include "KavroApp/Tags/GenreListSplitView.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Tags/GenreListAlbumsColumn.h"
#include "KavroApp/Tags/GenreListSidebar.h"

#include <QLoggingCategory>
#include <QPainter>

namespace kavro {

namespace {
Q_LOGGING_CATEGORY(lcGenreListSplit, "kavro.genreBrowse")
}

// Members initialise in declaration order, so the sidebar copies config before the column takes it
// by move. Swapping the two declarations would hand the sidebar a moved-from config.
GenreListSplitView::GenreListSplitView(BrowseTagsServices services, BrowseTagsConfig config,
                                       BrowseTagsPlayActions actions, QWidget* parent)
    : QWidget(parent),
      m_sidebar(new GenreListSidebar(services, config, std::move(actions), this)),
      m_column(new GenreListAlbumsColumn(services, std::move(config), this))
{
    setObjectName(QStringLiteral("genreListSplit"));
    if (services.environment)
        services.environment->followThemeAndSkeletons(
            this, [this](const ThemeTokens& tokens) {
                // Only the divider is refreshed here; setTokens is the call that also reaches both
                // children.
                m_tokens = tokens;
                update();
            },
            [](bool) {});
}

// Both children have this widget as parent, so Qt deletes them.
GenreListSplitView::~GenreListSplitView() = default;

void GenreListSplitView::setLists(const QList<BrowseTagSummary>& pinned, const QList<BrowseTagSummary>& unpinned)
{
    m_sidebar->setLists(pinned, unpinned);
}

void GenreListSplitView::setColumnAlbums(const QList<AlbumSummary>& albums, const QString& searchQuery)
{
    m_column->setAlbums(albums, searchQuery);
}

void GenreListSplitView::setSidebarSearchState(bool loading, bool miss) { m_sidebar->setSearchState(loading, miss); }

void GenreListSplitView::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    m_sidebar->setTokens(tokens);
    m_column->setTokens(tokens);
    update();
}

QRect GenreListSplitView::dividerRect() const
{
    return QRect(GenreListSidebar::sidebarWidth, 0, dividerWidth, height());
}

void GenreListSplitView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The border colour is translucent, so an opaque background goes under it first.
    painter.fillRect(dividerRect(), m_tokens.background);
    painter.fillRect(dividerRect(), withOpacity(m_tokens.border, 0.42));
}

void GenreListSplitView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The sidebar keeps its width; the column alone follows the window.
    m_sidebar->setGeometry(0, 0, GenreListSidebar::sidebarWidth, height());
    const int columnLeft = GenreListSidebar::sidebarWidth + dividerWidth;
    // At width 1000 the column gets 719 from x = 281; below 281 it gets zero, not a negative
    // width.
    m_column->setGeometry(columnLeft, 0, std::max(0, width() - columnLeft), height());
}

void GenreListSplitView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_appeared) {
        // Never reset, so showing the view again logs nothing.
        m_appeared = true;
        qCDebug(lcGenreListSplit) << "listSplit.appear";
    }
}

} // namespace kavro
