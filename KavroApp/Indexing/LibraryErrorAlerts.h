// Puts the model's error sentence and new folder access problems in front of the user: a
// window-modal alert over the window they are looking at (the main window when none of ours is
// active). A second error while the alert is open joins it. Dismissing the alert clears the error it
// showed, so the same failure a second time shows again. Main thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QMessageBox;
class QWidget;

namespace kavro {

class LibraryModel;

class LibraryErrorAlerts final : public QObject {
    Q_OBJECT
public:
    LibraryErrorAlerts(LibraryModel& model, QWidget* fallbackWindow);

    // Shows the error the model holds now, if any (at start-up, before any change is seen).
    void showCurrentError();
    // The alert on screen, else null.
    QMessageBox* alert() const { return m_alert; }

private:
    void onAccessIssuesChanged();
    void present(const QString& sentence);
    QWidget* hostWindow() const;

    LibraryModel& m_model;
    QPointer<QWidget> m_fallback;
    QPointer<QMessageBox> m_alert;
    QStringList m_shown;           // sentences in the open alert
    QStringList m_knownIssues;     // access issues already seen
};

} // namespace kavro
