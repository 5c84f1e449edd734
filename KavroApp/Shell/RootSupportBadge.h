// The support build's badge: "Kavro Support — fresh diagnostic app. …" in a capsule above every
// overlay, at the top of the window: in the free part of its menu bar where the window has one (no
// control lies there), else at the top centre. It lets every click through to what lies below.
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
    // In a menu bar: the gap after its last title and before its end; narrower than this, no badge.
    static constexpr int titleGap = 16;
    static constexpr int trailingGap = 8;
    static constexpr double minimumCapsuleWidth = 120;

    RootSupportBadge(BrowseEnvironment& environment, QWidget* parent);

    static QString text();
    // Moves the badge over `host` and places it; nothing when it is there already.
    void attach(QWidget* host);
    // The capsule at the top centre of a window `width` wide without a menu bar of its own.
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
