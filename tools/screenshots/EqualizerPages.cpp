/*
 * Stages the equalizer window and its small popover for pictures. Each shot first puts the
 * playback engine's shared equalizer state where it needs it, because that state carries over from
 * one shot to the next. The window shots return the real window, while the popover shot returns a
 * label holding a picture composed from two grabs.
 */
#include "WidgetAudit.h"
#include "EqualizerPages.h"

#include "PageSettle.h"

#include "KavroApp/Equalizer/ParametricEQGraphView.h"
#include "KavroApp/Equalizer/SimpleEQPopoverView.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace kavro {

namespace {

// Returns null when the window does not open. The requested on/off state is set after the preset,
// so the off shot still has the preset's bands and ends up off whatever applying it does.
QWidget* openEqualizer(KavroApp& app, ParametricEQDisplayMode mode, bool curve, bool on = true)
{
    ParametricEQState& state = app.playback().parametricEQ();
    state.setEnabled(true);
    state.applyPreset(ParametricEQPreset::warmth());
    state.setEnabled(on);
    state.setDisplayMode(mode);
    state.setShowBandEQCurve(curve);
    QWidget* window = app.openWindow(QStringLiteral("parametricEQ"));
    if (!window)
        return nullptr;
    window->setGeometry(0, 0, 1280, 800);
    shots::settleWhen([window] { return window->isVisible(); }, 3000, 300);
    return window;
}

// Takes the point in the widget's own coordinates. A release reports no buttons held, as the
// button has just gone up. sendEvent delivers before it returns, so the event can live on the
// stack.
void pressAndRelease(QWidget* widget, QPointF at)
{
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &event);
    }
}

} // namespace

QWidget* showEqualizerGraph(KavroApp& app)
{
    QWidget* window = openEqualizer(app, ParametricEQDisplayMode::graphEQ, false);
    if (!window)
        return nullptr;
    if (auto* graph = window->findChild<ParametricEQGraphView*>()) {
        const int selected = static_cast<int>(app.playback().parametricEQ().selectedBandIndex());
        // Clicking the selected band's handle pins its callout, and the wait below ends once the
        // graph reports one pinned.
        pressAndRelease(graph, graph->handlePoint(selected));
        shots::settleWhen([graph] { return graph->pinnedCalloutBandIndex().has_value(); }, 2000, 200);
    }
    return window;
}

QWidget* showEqualizerBand(KavroApp& app)
{
    return openEqualizer(app, ParametricEQDisplayMode::bandEQ, true);
}

QWidget* showEqualizerBandOff(KavroApp& app)
{
    return openEqualizer(app, ParametricEQDisplayMode::bandEQ, true, false);
}

QWidget* showEqualizerPopover(KavroApp& app)
{
    // The equalizer's own window is put away first, so that only the popover stands for it.
    if (QWidget* eq = app.openWindow(QStringLiteral("parametricEQ")))
        eq->hide();
    SettingsStore::standard().setBool(ParametricEQPreferences::featureAvailableKey, true);
    app.playback().parametricEQ().setEnabled(true);
    MainWindow* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    window->raise();
    app.playbackExtrasPanel().setExpanded(true, false);
    auto* strip = window->findChild<PlaybackExtrasPanel*>();
    if (!strip)
        return nullptr;
    // The strip needs a real height before the popover is opened from it.
    shots::settleWhen([strip] { return strip->isVisible() && strip->height() > 0; }, 3000, 600);
    strip->setEqualizerPopoverShown(true);
    SimpleEQPopoverView* popover = strip->equalizerPopover();
    shots::settleWhen([popover] { return popover && popover->isVisible(); }, 3000, 400);
    // The popover is a window of its own: laid over the main window's picture where it stands.
    QPixmap picture = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&picture);
        // The difference of the two global origins is the popover's place in the picture: a
        // popover at (900, 500) over a window at (10, 40) is drawn at (890, 460). The braces end
        // the painter before the pixmap is used again.
        painter.drawPixmap(popover->mapToGlobal(QPoint()) - window->mapToGlobal(QPoint()), WidgetAudit::auditedGrab(popover));
    }
    // Closed only now, as both grabs need their widgets on show.
    strip->setEqualizerPopoverShown(false);
    static QPointer<QLabel> shot;
    delete shot;
    shot = new QLabel;
    shot->setFixedSize(1280, 800);
    shot->setPixmap(picture);
    return shot;
}

} // namespace kavro
