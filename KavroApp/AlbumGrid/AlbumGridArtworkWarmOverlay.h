// The small "Caching artwork done/total…" badge over the bottom centre of the album grid while the
// artwork cache is warmed after indexing. It shows only while warming runs with progress known,
// follows each published progress and takes no clicks. Main thread.
#pragma once

#include <QWidget>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class IndexingCoordinator;

class AlbumGridArtworkWarmOverlay final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOuterPadding = 16; // from the grid's bottom edge
    static constexpr int kInnerPadding = 6;

    // A child of the area it floats over; it keeps itself placed as that area resizes.
    AlbumGridArtworkWarmOverlay(IndexingCoordinator& indexing, QWidget* area);

    // The badge text for a progress: "Caching artwork 0/250…".
    static QString text(qint64 done, qint64 total);
    QString currentText() const { return m_text; }
    void setTokens(const ThemeTokens& tokens);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();

    IndexingCoordinator& m_indexing;
    ThemeTokens m_tokens;
    QString m_text;
};

} // namespace kavro
