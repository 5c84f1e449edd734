// The Artists grid's loading placeholder: rows of discs packed like the real grid, each with a short
// bar for its name, breathing in a wave under the centre spinner. One painted widget with no
// children; it takes no clicks and reads to assistive technology as "Loading artists". Main thread.
#pragma once

#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroTheme/ThemeTokens.h"

#include <QRectF>
#include <QWidget>

namespace kavro {

class BrowseSkeletonTicker;

class ArtistGridSkeletonView final : public QWidget {
    Q_OBJECT
public:
    explicit ArtistGridSkeletonView(QWidget* parent = nullptr);
    ArtistGridSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent = nullptr);
    ~ArtistGridSkeletonView() override;

    void setGridLayout(const ArtistGridMetrics::Layout& layout);
    const ArtistGridMetrics::Layout& gridLayout() const noexcept { return m_layout; }
    void setTokens(const ThemeTokens& tokens);

    // As many rows as the height shows, at least two.
    static qint64 rowCount(const ArtistGridMetrics::Layout& layout, double viewportHeight) noexcept;
    // The disc's square in the widget: rows start below the scroll top inset, as the grid's do.
    static QRectF discRect(const ArtistGridMetrics::Layout& layout, qint64 index) noexcept;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    BrowseSkeletonTicker& m_ticker;
    ArtistGridMetrics::Layout m_layout;
    ThemeTokens m_tokens;
    double m_appearedAt = 0;
};

} // namespace kavro
