/*
 * Fills the widget with a skeleton of album tiles laid out for the current width and the stored
 * tile size. relayout is the one place that computes it, called by the constructor, by each resize
 * and when the tile size setting changes. The settings store is held by reference and must outlive
 * the widget.
 */
#include "KavroApp/AlbumGrid/BrowseSurfaceBootPlaceholder.h"

#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QResizeEvent>

namespace kavro {

namespace {
const QString kAlbumTileSizeKey = QStringLiteral("albumGridPreferredTileSize");
}

BrowseSurfaceBootPlaceholder::BrowseSurfaceBootPlaceholder(BrowseEnvironment* environment, SettingsStore& settings,
                                                           QWidget* parent, const QString& accessibilityLabel)
    : QWidget(parent), m_settings(settings), m_skeleton(new AlbumGridSkeletonView(this))
{
    setObjectName(QStringLiteral("BrowseSurfaceBootPlaceholder"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    m_skeleton->setAccessibleName(accessibilityLabel);
    // Without an environment the skeleton keeps its initial tokens. The second callback is
    // required by the call but does nothing here.
    if (environment)
        environment->followThemeAndSkeletons(this, [this](const ThemeTokens& tokens) { m_skeleton->setTokens(tokens); },
                                             [](bool) {});
    connect(&settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == kAlbumTileSizeKey)
            relayout();
    });
    relayout();
}

void BrowseSurfaceBootPlaceholder::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void BrowseSurfaceBootPlaceholder::relayout()
{
    // Read afresh on each call, with the default standing in while no size is stored.
    const double tile = m_settings.doubleValue(kAlbumTileSizeKey).value_or(defaultPreferredTileSize);
    m_skeleton->setMetrics(AlbumGridSkeletonView::placeholderMetrics(width(), tile));
    m_skeleton->setGeometry(rect());
}

} // namespace kavro
