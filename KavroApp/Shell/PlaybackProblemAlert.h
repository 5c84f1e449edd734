// Tells the user in the main window that there is no audio output to play to: one alert, not
// modal, that takes the keys and holds the window's shortcuts while it shows, shown while the
// engine reports the problem. (A file that fails
// to play has its own card.) Owned by the root view; main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace kavro {

class PlaybackEngine;

class PlaybackProblemAlert final : public QObject {
    Q_OBJECT
public:
    // The box opens over the window of the given widget.
    PlaybackProblemAlert(PlaybackEngine& engine, QWidget* anchor);
    ~PlaybackProblemAlert() override;

    // The box while it shows, else null.
    QMessageBox* box() const;

private:
    void refreshOutputProblem();
    void show(const QString& title, const QString& text);
    void close();
    void dismissed();

    PlaybackEngine& m_engine;
    QPointer<QWidget> m_anchor;
    QPointer<QMessageBox> m_box;
    bool m_showing = false;
};

} // namespace kavro
