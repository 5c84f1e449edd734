// Presents the track list view options over the main window while the model asks for them
// (LibraryModel::trackListViewOptionsPresented), and clears the request on every way the sheet
// closes. One per root view; main thread.
#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace kavro {

class BrowseEnvironment;

class TrackListViewOptionsSheet final : public QObject {
    Q_OBJECT
public:
    TrackListViewOptionsSheet(BrowseEnvironment& environment, QWidget* host);

    // The sheet shown now; null while none is.
    QDialog* dialog() const { return m_dialog; }

private:
    void follow();

    BrowseEnvironment& m_environment;
    QWidget* m_host;
    QPointer<QDialog> m_dialog;
};

} // namespace kavro
