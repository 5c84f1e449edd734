#include "KavroApp/Shell/MainWindow.h"

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

namespace kavro {

MainWindow::MainWindow(LibraryModel* model, QWidget* parent) : QMainWindow(parent), m_model(model)
{
    setWindowTitle(KavroAppStorage::displayName());
    resize(1200, 780);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 28, 32, 28);
    auto* title = new QLabel(KavroAppStorage::displayName(), content);
    QFont titleFont = title->font();
    titleFont.setPixelSize(28);
    titleFont.setBold(true);
    title->setFont(titleFont);
    m_summary = new QLabel(content);
    layout->addWidget(title);
    layout->addWidget(m_summary);
    layout->addStretch();
    setCentralWidget(content);

    auto* quit = new QAction(tr("Quit %1").arg(KavroAppStorage::displayName()), this);
    quit->setObjectName(QStringLiteral("quitAction"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);
    addAction(quit);

    auto* preferences = new QAction(tr("Settings…"), this);
    preferences->setObjectName(QStringLiteral("preferencesAction"));
    preferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    preferences->setShortcutContext(Qt::ApplicationShortcut);
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &MainWindow::settingsRequested);
    addAction(preferences);

    // The application menu: the settings window is found by pointer too, not only by its shortcut.
    QMenu* application = menuBar()->addMenu(KavroAppStorage::displayName());
    application->setObjectName(QStringLiteral("applicationMenu"));
    application->addAction(preferences);
    application->addSeparator();
    application->addAction(quit);

    if (m_model) {
        connect(m_model, &LibraryModel::albumsChanged, this, &MainWindow::updateSummary);
        connect(m_model, &LibraryModel::artistsChanged, this, &MainWindow::updateSummary);
        connect(m_model, &LibraryModel::isLibraryCoreReadyChanged, this, &MainWindow::updateSummary);
    }
    updateSummary();
}

void MainWindow::setRootView(QWidget* rootView)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_summary = nullptr;
    setCentralWidget(rootView);
}

void MainWindow::updateSummary()
{
    if (!m_summary)
        return;
    if (!m_model || !m_model->isLibraryCoreReady()) {
        m_summary->setText(tr("Opening the library…"));
        return;
    }
    const auto count = [](qsizetype n, const QString& one, const QString& many) {
        return QString::number(n) + QLatin1Char(' ') + (n == 1 ? one : many);
    };
    m_summary->setText(count(m_model->albums().size(), tr("album"), tr("albums")) + QStringLiteral(" · ")
                       + count(m_model->artists().size(), tr("artist"), tr("artists")));
}

} // namespace kavro
