#include "KavroApp/Shell/PlaybackProblemAlert.h"

#include <utility>
#include <QMessageBox>

#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

PlaybackProblemAlert::PlaybackProblemAlert(LibraryModel& model, PlaybackEngine& engine, QWidget* anchor)
    : QObject(anchor), m_model(model), m_engine(engine), m_anchor(anchor)
{
    connect(&model, &LibraryModel::playbackFailureChanged, this, &PlaybackProblemAlert::refreshFailure);
    connect(&engine, &PlaybackEngine::playbackOutputProblemChanged, this, &PlaybackProblemAlert::refreshOutputProblem);
    refreshOutputProblem();
}

PlaybackProblemAlert::~PlaybackProblemAlert()
{
    delete m_box.data();
}

QMessageBox* PlaybackProblemAlert::box() const
{
    return m_box && m_box->isVisible() ? m_box.data() : nullptr;
}

void PlaybackProblemAlert::refreshFailure()
{
    const auto& failure = m_model.playbackFailure();
    if (!failure) {
        close(Showing::failure);
        return;
    }
    QString text = failure->message;
    if (failure->autoSkippedToNext)
        text += QStringLiteral("\n\nSkipped to the next track in the queue.");
    show(Showing::failure, QStringLiteral("Couldn't play"), text);
}

void PlaybackProblemAlert::refreshOutputProblem()
{
    const QString& problem = m_engine.playbackOutputProblem();
    if (problem.isEmpty())
        close(Showing::outputProblem);
    else
        show(Showing::outputProblem, QStringLiteral("No audio output"), problem);
}

void PlaybackProblemAlert::show(Showing what, const QString& title, const QString& text)
{
    if (!m_anchor)
        return;
    if (!m_box) {
        m_box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, m_anchor->window());
        m_box->setObjectName(QStringLiteral("playbackProblemAlert"));
        // Playback goes on behind it: the window stays usable and keeps the keyboard.
        m_box->setModal(false);
        m_box->setWindowModality(Qt::NonModal);
        m_box->setAttribute(Qt::WA_ShowWithoutActivating);
        connect(m_box, &QMessageBox::finished, this, &PlaybackProblemAlert::dismissed);
    }
    m_showing = what;
    m_box->setWindowTitle(title);
    m_box->setText(text);
    m_box->show();
}

void PlaybackProblemAlert::close(Showing what)
{
    if (m_showing != what || !m_box)
        return;
    m_showing = Showing::nothing;
    m_box->hide();
}

void PlaybackProblemAlert::dismissed()
{
    // Closing the alert dismisses the failure, as the card would; a missing output is the engine's
    // to clear, and it keeps waiting for one.
    const Showing was = std::exchange(m_showing, Showing::nothing);
    if (was == Showing::failure)
        m_model.setPlaybackFailure(std::nullopt);
}

} // namespace kavro
