// Remembers the main window's frame and full-screen state in the settings store, puts the window
// back where it was (clamped to the screens that exist), and finds the primary main window for a
// reopen. Frames are window geometries in top-left screen coordinates, stored as "{{x, y}, {w, h}}".
// Static state; main thread only.
#pragma once

#include <optional>
#include <QRectF>
#include <QString>

class QScreen;
class QWidget;

namespace kavro::MainWindowStatePersistence {

inline constexpr char16_t frameKey[] = u"kavro.mainWindow.frame";
inline constexpr char16_t fullScreenKey[] = u"kavro.mainWindow.fullScreen";
// The frame autosave name (window property) and the identifier (object name) of a main window.
inline constexpr char16_t mainWindowName[] = u"KavroMainWindow";
inline constexpr char frameAutosaveNameProperty[] = "kavroFrameAutosaveName";
// Set on a window while the user drags its edge (its live-resize flag).
inline constexpr char inLiveResizeProperty[] = "kavroInLiveResize";

// Smallest frame worth storing or restoring.
inline constexpr double minimumStoredWidth = 480;
inline constexpr double minimumStoredHeight = 360;

QString rectangleString(const QRectF& rect);
// Reads "{{x, y}, {w, h}}" back; none for any other text.
std::optional<QRectF> parseRectangleString(const QString& text);

void registerApplicationLifecycleObservers();
// Ends them (the application object that registered them goes).
void unregisterApplicationLifecycleObservers();
// Stores the full-screen flag and the frame once per process, at termination.
void noteApplicationWillTerminate();
bool isApplicationTerminating();
bool lastKnownFullScreen();
void setLastKnownFullScreen(bool fullScreen);

void saveFrame(const QRectF& frame);
std::optional<QRectF> savedFrame();
// A frame may be saved for the window now: not in full screen, not in a live resize, no live-resize
// gate up, no duplicate windows being closed.
bool mayPersistFrame(const QWidget& window);
// Saves the window's frame when mayPersistFrame allows it.
void saveFrameIfAllowed(const QWidget& window);
QRectF frameOf(const QWidget& window);

// Pulls a frame into a visible screen area: sized at least 480 x 360 and at most the area, then
// moved inside it (right, bottom, left, top edge in that order).
QRectF clampedFrame(const QRectF& frame, const QRectF& visibleFrame);
// The same against the given screen, else the first screen the frame meets, else the primary one;
// unchanged when no screen exists.
QRectF clampedFrame(const QRectF& frame, QScreen* screen);
// Once the window is mapped and the window manager has framed it: when the whole frame, title bar
// included, reaches past the screen's area, moves and shrinks the window by what it overhangs.
// Whether it changed.
bool keepDecoratedFrameOnScreen(QWidget* window);
QRectF preferredInitialFrame(const QRectF& visibleFrame);

// Whether the window's frame was changed. Wayland gives clients no position: only the size is set.
bool applySavedPlacement(QWidget* window);
void rememberMainWindow(QWidget* window);
QWidget* primaryWindow();
void closeExtraMainWindows(QWidget* keeping);
void restorePrimaryWindowPlacementIfPresent();

// True while a window is closed on purpose (an extra main window, or at termination).
bool isClosingOnPurpose(const QWidget& window);

void resetForTesting();

} // namespace kavro::MainWindowStatePersistence
