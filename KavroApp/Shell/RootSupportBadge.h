// The support build's badge: "Kavro Support — fresh diagnostic app. …" in a capsule at the top
// centre of the content, above every overlay. It lets every click through to what lies below.
// Main thread.
#pragma once

#include <QWidget>

namespace kavro {

class BrowseEnvironment;

class RootSupportBadge final : public QWidget {
    Q_OBJECT
public:
    static constexpr double topPadding = 8;
    static constexpr double horizontalPadding = 12;
    static constexpr double verticalPadding = 6;

    RootSupportBadge(BrowseEnvironment& environment, QWidget* parent);

    static QString text();
    // The capsule in a content `width` wide.
    QRectF capsuleRect(double width) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BrowseEnvironment& m_environment;
};

} // namespace kavro
