// Hands wheel and trackpad scrolling between a page's outer vertical scroll area and a track table
// pinned inside it with its own vertical scrolling: the page scrolls until it reaches its end, then
// the table; scrolling up at the table's top goes back to the page. The controller watches wheel
// events application-wide (an event filter on the application, installed once it is needed); the
// attach view, an invisible widget placed inside the outer scroll area's content, keeps the
// controller's two scroll areas current. The table is found by its object name, so the page need not
// know the table's type. The page that owns the table makes both. Main thread.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAbstractScrollArea;
class QWheelEvent;

namespace kavro {

class PinnedTrackTableScrollChainController final : public QObject {
    Q_OBJECT
public:
    // The object name the configurable track table gives its vertical scroll area.
    static inline const QString verticalTableScrollIdentifier = QStringLiteral("KavroTrackTableVerticalScrollView");

    explicit PinnedTrackTableScrollChainController(QObject* parent = nullptr);
    ~PinnedTrackTableScrollChainController() override;

    QPointer<QAbstractScrollArea> outerScrollView;
    QPointer<QAbstractScrollArea> innerScrollView;
    // Content sits above the table; without it no filter is installed and nothing is rerouted.
    bool hasAboveContent = false;

    bool isMonitorInstalled() const noexcept { return m_monitorInstalled; }
    bool isForwarding() const noexcept { return m_forwarding; }

    // The outer area is the nearest scroll area around `view`; the inner one is searched from the
    // view's window.
    void attach(QWidget* view);
    // Installs the application-wide wheel filter once.
    void installMonitorIfNeeded();
    // Depth first, a widget before its children, children in order: the first scroll area named
    // verticalTableScrollIdentifier, or null.
    static QAbstractScrollArea* findVerticalTableScrollViewInHierarchy(QWidget* start);
    // Routes one wheel event; true when it was handed to a scroll area (and so consumed), false when
    // it is left to its receiver.
    bool handleScrollWheel(QWheelEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_monitorInstalled = false;
    bool m_forwarding = false; // while an event is handed on, so it is not routed again
};

// Invisible and never hit: it only tells the controller where it sits each time it is shown or laid
// out.
class PinnedTrackTableScrollChainAttachView final : public QWidget {
    Q_OBJECT
public:
    explicit PinnedTrackTableScrollChainAttachView(QWidget* parent = nullptr);

    QPointer<PinnedTrackTableScrollChainController> controller;

protected:
    bool event(QEvent* event) override;

private:
    void reattach();
};

} // namespace kavro
