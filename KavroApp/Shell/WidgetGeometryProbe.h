// For the end-to-end checks that click the running window: where the things they click are, in
// screen coordinates, read from the live widgets and written as shell assignments to a file (only
// when the app is started with KAVRO_GEOMETRY_PROBE_FILE set). The rows of the album panel are
// painted, with no accessible children, so a check cannot find them any other way. Main thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

namespace kavro {

class WidgetGeometryProbe final : public QObject {
    Q_OBJECT
public:
    // Starts a probe when the environment names a file; none otherwise.
    static void startFromEnvironment(QObject* parent);

    WidgetGeometryProbe(QString path, QObject* parent);

    // The assignments for the widgets shown now: the main window's sidebar handle and width
    // (SIDEBAR_*) and its Albums row, the first album tile (TILE_*), the album panel's rows (ROWS, ROW<i>_*),
    // the Artists grid's width and preferred tile (ARTISTS_*), the tile-size slider's handle and groove
    // (SLIDER_*), the sidebar's Songs row, and the playback failure card (FAILURE_*).
    static QByteArray describe();

private:
    void write();

    QString m_path;
    QByteArray m_last;
    QTimer* m_timer;
};

} // namespace kavro
