// "No artwork (diagnostic)": a small label that tells a tester browse artwork is switched off
// (KAVRO_NO_BROWSE_ARTWORK=1), 16 points from the leading edge and 12 from the top of what it lies
// over. Without the switch it stays hidden. Clicks pass through it; accessibility does not see it.
// Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class BrowseFloatingDiagnosticBadge final : public QWidget {
    Q_OBJECT
public:
    static const QString text;
    // Lays itself over the parent's top-leading corner and follows its resizes.
    explicit BrowseFloatingDiagnosticBadge(QWidget* parent);
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kavro
