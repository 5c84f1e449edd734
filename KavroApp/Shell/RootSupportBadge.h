// The support build's badge: "Kavro Support — fresh diagnostic app. …" in a capsule at the top
// centre of the window, below its menu bar, above every overlay. It lets every click through to what lies below.
// Main thread.
#pragma once

#include <QPointer>
#include <QRectF>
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
    // Moves the badge over `host`, at the top centre below its menu bar; nothing when it is there already.
    void attach(QWidget* host);
    // The capsule in a content `width` wide.
    QRectF capsuleRect(double width) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    BrowseEnvironment& m_environment;
    QPointer<QWidget> m_host;
    QRectF m_capsule; // in the badge's own coordinates
};

} // namespace kavro
