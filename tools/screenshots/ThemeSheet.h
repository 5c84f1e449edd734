// The theme sheet the screenshot tool photographs: every preset in both schemes with its ten token
// colours, the Geist weights, and every tabled symbol. Paints itself; main thread.
#pragma once

#include <QWidget>

namespace kavro {

class ThemeSheet final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kavro
