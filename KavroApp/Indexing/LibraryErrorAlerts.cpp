#include "KavroApp/Indexing/LibraryErrorAlerts.h"
#include "KavroApp/Support/Alert.h"

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <algorithm>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace kavro {

LibraryErrorAlerts::LibraryErrorAlerts(LibraryModel& model, QWidget* fallbackWindow)
    : QObject(fallbackWindow), m_model(model), m_fallback(fallbackWindow), m_knownIssues(model.libraryFolderAccessIssues())
{
    connect(&m_model, &LibraryModel::lastErrorChanged, this, &LibraryErrorAlerts::showCurrentError);
    connect(&m_model, &LibraryModel::libraryFolderAccessIssuesChanged, this, &LibraryErrorAlerts::onAccessIssuesChanged);
}

void LibraryErrorAlerts::showCurrentError()
{
    // A damaged library is explained, with its recovery, by the window itself.
    if (m_model.libraryDamage())
        return;
    if (const auto& error = m_model.lastError(); error && !error->trimmed().isEmpty())
        present(*error);
}

void LibraryErrorAlerts::onAccessIssuesChanged()
{
    const QStringList issues = m_model.libraryFolderAccessIssues();
    for (const QString& issue : issues)
        if (!m_knownIssues.contains(issue))
            present(issue);
    m_knownIssues = issues;
}

QWidget* LibraryErrorAlerts::hostWindow() const
{
    QWidget* active = QApplication::activeWindow();
    if (active && active->isVisible() && !qobject_cast<QMessageBox*>(active))
        return active;
    return m_fallback;
}

void LibraryErrorAlerts::present(const QString& sentence)
{
    // One failure often arrives twice, as an access issue and as the bare reason in lastError.
    for (const QString& shown : std::as_const(m_shown))
        if (shown.contains(sentence))
            return;
    m_shown.removeIf([&](const QString& shown) { return sentence.contains(shown); });
    m_shown.append(sentence);
    // An alert already closed (its deletion still queued) would take the sentence out of sight.
    if (m_alert && m_alert->isVisible()) {
        m_alert->setText(m_shown.join(QStringLiteral("\n\n")));
        return;
    }
    QWidget* host = hostWindow();
    if (!host)
        return;
    auto* box = new Alert(QMessageBox::Warning, KavroAppStorage::displayName(), sentence, host);
    box->setDefault(box->addButton(QMessageBox::Ok));
    box->setObjectName(QStringLiteral("libraryErrorAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    connect(box, &QMessageBox::finished, this, [this] {
        // Cleared once read, so the same failure next time shows again.
        const auto& error = m_model.lastError();
        if (error && std::any_of(m_shown.cbegin(), m_shown.cend(), [&](const QString& shown) { return shown.contains(*error); }))
            m_model.setLastError(std::nullopt);
        m_shown.clear();
    });
    m_alert = box;
    box->open();
}

} // namespace kavro
