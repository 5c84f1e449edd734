// A rounded fill behind its children: the surface of cards, banners and boxes in sheets.
#pragma once

#include <QColor>
#include <QWidget>

namespace kavro {

class RoundedPanel : public QWidget {
public:
    RoundedPanel(QColor fill, QWidget* parent, double radius = 10) : QWidget(parent), m_fill(std::move(fill)), m_radius(radius) {}
    void setFill(const QColor& fill);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    double m_radius;
};

} // namespace kavro
