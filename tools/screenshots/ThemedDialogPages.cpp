#include "ThemedDialogPages.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "KavroApp/Indexing/LibraryFolderPicker.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/KavroApp.h"
#include "KavroApp/Shell/MainWindow.h"
#include "KavroApp/Support/DialogChrome.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "DialogOverWindow.h"
#include "WidgetAudit.h"
#include "PageSettle.h"

using namespace kavro;

namespace {

void useScheme(bool dark)
{
    if (dark)
        SettingsStore::standard().setString(AppearanceModes::storageKey, QStringLiteral("dark"));
    else
        SettingsStore::standard().remove(AppearanceModes::storageKey);
    shots::settle(100);
}

// Keeps a dialog at its place in the frame. A dialog places itself as a window when it shows (an
// alert centres itself over its window): laid here as a child, that would move it out of the frame.
class HeldInFrame final : public QObject {
public:
    HeldInFrame(QWidget* dialog, QRect place) : QObject(dialog), m_dialog(dialog), m_place(place) { dialog->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Seen before the dialog's own show handling: put back once that has run.
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, [this] {
                if (m_dialog && m_dialog->geometry() != m_place)
                    m_dialog->setGeometry(m_place);
            }, Qt::QueuedConnection);
        return false;
    }

private:
    QPointer<QWidget> m_dialog;
    QRect m_place;
};

// One page at a time: the one before is dropped with the dialog drawn in it.
// titleBar: the dialog is a window of the window manager's (not a card the theme draws).
QWidget* framed(KavroApp& app, const QString& title, QWidget* dialog, int width, int height, bool titleBar)
{
    static QWidget* page = nullptr;
    delete page;
    const shots::DialogOverWindow shot = shots::dialogOverWindow(*app.mainWindow(), title, width, height, 90, titleBar);
    page = shot.page;
    dialog->setParent(shot.frame, Qt::Widget);
    dialog->setAutoFillBackground(true);
    dialog->setGeometry(shot.content);
    new HeldInFrame(dialog, shot.content);
    dialog->show();
    return page;
}

} // namespace

QWidget* showPlaylistNamePrompt(KavroApp& app, bool dark)
{
    useScheme(dark);
    QDialog* prompt = PlaylistNamePrompt::build({QStringLiteral("New Playlist"), QStringLiteral("Create a playlist and add this album."),
                                                 QString()},
                                                app.mainWindow());
    // As the app puts it up: a window of its own, before it is laid into the page.
    WidgetAudit::checkDialogWindow(prompt);
    const QSize size = prompt->sizeHint().expandedTo(QSize(320, 0));
    return framed(app, QStringLiteral("New Playlist"), prompt, size.width(), size.height(), DialogChrome::framedByWindowManager(*prompt));
}

QWidget* showLibraryErrorAlert(KavroApp& app, bool dark)
{
    useScheme(dark);
    app.library().setLastError(QStringLiteral("The folder \u201CMusic\u201D could not be read: permission denied."));
    // Over whichever window was active: the page of the shot before, which the next page replaces.
    QMessageBox* alert = nullptr;
    shots::settleWhen([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<QMessageBox*>(QStringLiteral("libraryErrorAlert")); found || (found = qobject_cast<QMessageBox*>(top)))
                alert = found;
        return alert != nullptr;
    }, 3000, 50);
    if (!alert)
        return app.mainWindow();
    WidgetAudit::checkDialogWindow(alert);
    const bool titleBar = DialogChrome::framedByWindowManager(*alert);
    alert->setParent(nullptr, Qt::Widget);
    // Read: the error is gone, the alert stays in the shot.
    app.library().setLastError(std::nullopt);
    alert->adjustSize();
    const QSize size = alert->size();
    return framed(app, alert->windowTitle(), alert, size.width(), size.height(), titleBar);
}

QWidget* showFolderPicker(KavroApp& app, bool dark)
{
    useScheme(dark);
    const QString music = QDir::home().filePath(QStringLiteral("Music"));
    for (const char* folder : {"Jazz", "Live Recordings", "Rock"})
        QDir(music).mkpath(QString::fromLatin1(folder));
    QFileDialog* picker =
        LibraryFolderPicker::makeFolderDialog(app.mainWindow(), QString::fromLatin1(LibraryFolderPicker::kTitle), music).release();
    QWidget* page = framed(app, picker->windowTitle(), picker, 760, 480, true);
    auto* list = picker->findChild<QListView*>(QStringLiteral("listView"));
    shots::settleWhen([list] { return list && list->model() && list->model()->rowCount(list->rootIndex()) >= 3; }, 3000, 200);
    return page;
}

QWidget* showToolTip(KavroApp& app, bool dark)
{
    useScheme(dark);
    app.library().closeDrill();
    app.library().selectSection(LibraryNavigation::Section::albums, true);
    QWidget* window = app.mainWindow();
    window->setGeometry(0, 0, 1280, 800);
    window->show();
    shots::settle(300);
    // The tooltip of a toolbar button of the window, as a hover puts it up.
    QToolButton* anchor = nullptr;
    for (QToolButton* button : window->findChildren<QToolButton*>())
        if (button->isVisible() && !button->toolTip().isEmpty() && (!anchor || button->mapTo(window, QPoint()).y() < anchor->mapTo(window, QPoint()).y()))
            anchor = button;
    if (!anchor)
        return window;
    const QPoint at = anchor->mapToGlobal(anchor->rect().center());
    QToolTip::showText(at, anchor->toolTip(), anchor);
    QWidget* tip = nullptr;
    shots::settleWhen([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->inherits("QTipLabel"))
                tip = top;
        return tip != nullptr;
    }, 3000, 50);
    if (!tip)
        return window;
    WidgetAudit::checkToolTip(tip);
    QPixmap canvas = WidgetAudit::auditedGrab(window);
    {
        QPainter painter(&canvas);
        painter.drawPixmap(window->mapFromGlobal(tip->pos()), tip->grab());
    }
    QToolTip::hideText();
    auto* label = new QLabel;
    label->setPixmap(canvas);
    label->setWindowTitle(QStringLiteral("Kavro tooltip"));
    return label;
}
