// The content widget of the album, artist and composer pages: the page's background, and the hero
// wash across the top behind the centred column. The wash is washHeight high and as wide as the
// page; with a hero to follow it also reaches 24 points below the hero, so the hero's light text
// always sits on it however the hero wraps. Main thread.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

namespace kavro {

class DetailPageCanvas final : public QWidget {
public:
    explicit DetailPageCanvas(int washHeight, QWidget* parent = nullptr);

    // A child of the canvas, kept under the column.
    void setWash(QWidget* wash);
    void followHero(QWidget* hero);
    void setBackground(const QColor& background);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeWash();

    int m_washHeight;
    QColor m_background;
    QPointer<QWidget> m_wash;
    QPointer<QWidget> m_hero;
};

// The page's scroll viewport is now `width` wide: keeps it in `stored` and says whether it moved
// (the page lays its hero out again then).
bool takeDetailPageWidth(double& stored, double width);

} // namespace kavro
