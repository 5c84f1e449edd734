// The Artists grid's loading placeholder: rows of discs packed like the real grid (its own packed
// layout: columns, tile size, spacings, padding), two to four rows as the height allows, breathing
// in a wave under the centre spinner. Reads to assistive technology as "Loading artists" (callers
// standing in another grid give their own label). Main thread.
#pragma once

#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Browse/BrowseSurfaceSkeleton.h"

namespace kavro {

class ArtistGridSkeletonView final : public BrowseSurfaceSkeleton {
    Q_OBJECT
public:
    static constexpr double topPadding = 28;
    static constexpr double bottomPaddingUnderDisc = 36;

    explicit ArtistGridSkeletonView(QWidget* parent = nullptr);
    ArtistGridSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent = nullptr);

    void setGridLayout(const ArtistGridMetrics::Layout& layout);
    const ArtistGridMetrics::Layout& gridLayout() const noexcept { return m_layout; }

    // Rows the height asks for, counted with the real tile's height (disc, 6, caption 44): 2 to 4.
    static qint64 rowCount(const ArtistGridMetrics::Layout& layout, double viewportHeight) noexcept;
    static qint64 tileCount(const ArtistGridMetrics::Layout& layout, double viewportHeight) noexcept;
    // The disc of tile `index` in a skeleton `width` wide: centred in its column, the columns centred
    // inside the padding, rows below the top padding.
    static QRectF discRect(const ArtistGridMetrics::Layout& layout, qint64 index, double width) noexcept;

protected:
    void paintContent(QPainter& painter, const Frame& frame) override;

private:
    ArtistGridMetrics::Layout m_layout;
};

} // namespace kavro
