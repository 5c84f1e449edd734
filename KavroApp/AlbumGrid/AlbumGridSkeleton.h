// INTERIM stand-in for the album grid's loading placeholder: still squares in the grid's packing,
// labelled "Loading albums". The real skeleton replaces this file.
#pragma once

#include <QWidget>

#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class AlbumGridSkeletonView final : public QWidget {
    Q_OBJECT
public:
    explicit AlbumGridSkeletonView(QWidget* parent = nullptr);
    void setMetrics(const AlbumGridMetrics& metrics);
    void setViewportHeight(double height);
    void setTokens(const ThemeTokens& tokens);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AlbumGridMetrics m_metrics{0, 1, 160, 16, 24};
    double m_viewportHeight = 1;
    ThemeTokens m_tokens;
};

} // namespace kavro
