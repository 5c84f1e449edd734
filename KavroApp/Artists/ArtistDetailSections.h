// One album section of the artist page ("Albums", "Compilations", "Appears in"): the section's title,
// count and explanation over a paged row of the albums' tiles, ordered by album title, packed into
// the width the page gives. A click on a tile's artwork or its title opens that album. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QWidget>

#include "LibraryCore/Browse/AlbumSummary.h"

class QLabel;
class QVBoxLayout;

namespace kavro {

class BrowseEnvironment;

class ArtistDetailAlbumSection final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumTileSize = 128;
    static constexpr double kMaximumTileSize = 164;
    static constexpr double kSpacing = 14;
    static constexpr double kCaptionHeight = 66;

    ArtistDetailAlbumSection(BrowseEnvironment* environment, QString title, QWidget* parent = nullptr);

    void setContent(const QList<AlbumSummary>& albums, std::optional<QString> subtitle, double availableWidth);
    const QList<AlbumSummary>& albums() const noexcept { return m_albums; }
    double availableWidth() const noexcept { return m_availableWidth; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    // The shown album tiles' widgets, in order.
    QList<QWidget*> tiles() const;

    std::function<void(const AlbumSummary&)> onOpenAlbum;

private:
    void rebuildTiles();

    BrowseEnvironment* m_environment;
    QList<AlbumSummary> m_albums;
    double m_availableWidth = 0;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QLabel* m_subtitle = nullptr;
    QWidget* m_row = nullptr;
};

} // namespace kavro
