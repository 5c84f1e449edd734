// Where the focus goes when a page or window opens on the keys' behalf: its first control Tab would
// reach from its start, never the page itself (a nameless stop a screen reader reads as nothing).
// Whether a ring is drawn follows the focus ring's rule for the reason given. Main thread.
#pragma once

#include <optional>
#include <QList>
#include <QPointer>
#include <QString>
#include <Qt>

class QWidget;

namespace kavro::PageFocus {

// The page itself when it takes Tab, else its first control in the focus chain that takes Tab, shows
// within the page and is enabled; null when it has none.
QWidget* firstStop(QWidget* page);

// Focuses the page's first stop; a page with none yet holds the focus until its first stop shows.
// False when it had none yet.
bool enter(QWidget* page, Qt::FocusReason reason = Qt::OtherFocusReason);

// For a control hidden with the page it stood on (a card closing over a page that was replaced):
// enters the page shown in that page's place. False when no stacked page took its place.
bool enterInPlaceOf(QWidget* gone, Qt::FocusReason reason = Qt::OtherFocusReason);

// For a window about to open: once it is activated, the control it chose (its focus widget), else
// its first stop, takes the focus for the reason given, not for the activation, which draws no ring.
void enterWhenActivated(QWidget* window, Qt::FocusReason reason = Qt::OtherFocusReason);

// Where the keys stood among controls about to be built again (a list's rows after a removal, or
// any change that builds them anew): the row, named by its value of a property, and the control in
// it (or outside the rows), by its object name, else its accessible name.
struct KeysInRows {
    QPointer<QWidget> focus;
    QString row; // empty outside the rows
    QString control;
    QStringList rows; // each row's value, in the list's order
    QList<QPointer<QWidget>> built; // what stood there, going away
};

// The keys' place when they are on a control inside `content`; none when they are elsewhere.
std::optional<KeysInRows> keysInRows(QWidget* content, const char* rowProperty);

// Once the controls built again show, the keys go to the same control of the row the list's rule
// picks (ListKeys: the same row, else the next still listed, else the one before), else to that
// row's first stop; outside the rows to the control of the same name; else to the control named
// `fallback`, which holds them for a control of that name built disabled (Re-scan during a scan)
// until a rebuild finds it acting and the keys go back to it. Nothing when the keys went elsewhere
// meanwhile.
void giveKeysBack(QWidget* content, const char* rowProperty, KeysInRows held, const QString& fallback);

} // namespace kavro::PageFocus
