// Gives the main window its identity, minimum size and close behaviour (the close button hides it),
// keeps its frame and full-screen state in the settings store, and drives the live-resize gate from
// the window's resizes. The main window owns one Coordinator and binds it to itself; main thread.
#pragma once

#include "KavroApp/Shell/LiveResizeSource.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include "KavroApp/Shell/LiveResizeSource.h"

namespace kavro {

class Scheduler;

namespace MainWindowChromeConfigurator {

class Coordinator final : public QObject {
    Q_OBJECT
public:
    explicit Coordinator(Scheduler& scheduler, QObject* parent = nullptr);
    ~Coordinator() override;

    void bind(QWidget* window);
    void unbind();

    QWidget* window() const { return m_window; }
    LiveResizeSource* liveResizeSource() const { return m_liveResize; }

    // The close button's action: leaves full screen first, else saves the frame and hides.
    void hideMainWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onWindowStateChanged(Qt::WindowStates oldState);
    void onResized(QSize newSize);
    void restoreFullScreenIfNeeded(int remainingAttempts);
    void keepDecoratedFrameOnceKnown();

    Scheduler& m_scheduler;
    QPointer<QWidget> m_window;
    QPointer<LiveResizeSource> m_liveResize; // a child of the bound window, so placement finds it
    QList<QMetaObject::Connection> m_observers;
    bool m_didRestorePlacement = false;
    bool m_hideAfterExitingFullScreen = false;
    bool m_didKeepDecoratedFrame = false; // the frame was checked once its title bar was known
};

} // namespace MainWindowChromeConfigurator

} // namespace kavro
