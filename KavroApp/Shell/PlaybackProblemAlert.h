// Tells the user in the main window why nothing plays, until the failure card exists: one alert,
// never modal and never taking the focus, that shows the model's current playback failure (which
// names the track, and the file when it could not be found) or the engine's missing-output problem.
// A run of failures updates the one box instead of stacking boxes. Owned by the root view; main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

namespace kavro {

class LibraryModel;
class PlaybackEngine;

class PlaybackProblemAlert final : public QObject {
    Q_OBJECT
public:
    // The box opens over the window of the given widget.
    PlaybackProblemAlert(LibraryModel& model, PlaybackEngine& engine, QWidget* anchor);
    ~PlaybackProblemAlert() override;

    // The box while it shows, else null.
    QMessageBox* box() const;

private:
    enum class Showing { nothing, failure, outputProblem };
    void refreshFailure();
    void refreshOutputProblem();
    void show(Showing what, const QString& title, const QString& text);
    void close(Showing what);
    void dismissed();

    LibraryModel& m_model;
    PlaybackEngine& m_engine;
    QPointer<QWidget> m_anchor;
    QPointer<QMessageBox> m_box;
    Showing m_showing = Showing::nothing;
};

} // namespace kavro
