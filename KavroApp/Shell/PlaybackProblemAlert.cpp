#include "KavroApp/Shell/PlaybackProblemAlert.h"
#include "KavroApp/Support/Alert.h"
#include "KavroApp/Support/PageFocus.h"
#include "KavroApp/Theme/CardOverlay.h"

#include <QMessageBox>

#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

PlaybackProblemAlert::PlaybackProblemAlert(PlaybackEngine& engine, QWidget* anchor)
    : QObject(anchor), m_engine(engine), m_anchor(anchor)
{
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

void PlaybackProblemAlert::refreshOutputProblem()
{
    const QString& problem = m_engine.playbackOutputProblem();
    if (problem.isEmpty())
        close();
    else
        show(QStringLiteral("No audio output"), problem);
}

void PlaybackProblemAlert::show(const QString& title, const QString& text)
{
    if (!m_anchor)
        return;
    if (!m_box) {
        auto* box = new Alert(QMessageBox::Warning, title, text, m_anchor->window());
        box->setDefault(box->addButton(QMessageBox::Ok));
        m_box = box;
        m_box->setObjectName(QStringLiteral("playbackProblemAlert"));
        // Playback goes on behind it and the pointer still reaches the window; the box takes the
        // keys and, as a card over the window would, holds the window's shortcuts and menus until
        // it closes, so a user of the keyboard hears it and closes it with Return or Escape.
        m_box->setModal(false);
        m_box->setWindowModality(Qt::NonModal);
        CardOverlay::holdWindowKeys(m_box);
        connect(m_box, &QMessageBox::finished, this, &PlaybackProblemAlert::dismissed);
    }
    m_showing = true;
    m_box->setWindowTitle(title);
    m_box->setText(text);
    if (m_box->isVisible())
        return;
    PageFocus::enterWhenActivated(m_box);
    m_box->show();
    m_box->activateWindow();
}

void PlaybackProblemAlert::close()
{
    if (!m_showing || !m_box)
        return;
    m_showing = false;
    m_box->hide();
}

void PlaybackProblemAlert::dismissed()
{
    // A missing output is the engine's to clear: it keeps waiting for one.
    m_showing = false;
}

} // namespace kavro
