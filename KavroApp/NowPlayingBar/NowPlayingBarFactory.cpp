#include "KavroApp/NowPlayingBar/NowPlayingBarFactory.h"

#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPainter>
#include <QWidget>

namespace kavro {

namespace {

class PlainNowPlayingBar final : public QWidget {
public:
    PlainNowPlayingBar(BrowseEnvironment& environment, NowPlayingBarFactory::Placement placement, QWidget* parent)
        : QWidget(parent), m_environment(environment), m_placement(placement)
    {
        setObjectName(QStringLiteral("NowPlayingBar"));
        setFixedHeight(NowPlayingBarFactory::barHeight);
        auto repaint = qOverload<>(&QWidget::update);
        connect(&environment.engine(), &PlaybackEngine::currentTrackChanged, this, repaint);
        connect(&environment.engine(), &PlaybackEngine::isPlayingChanged, this, repaint);
        connect(&environment.theme(), &ThemeController::tokensChanged, this, repaint);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const ThemeTokens& tokens = m_environment.theme().tokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_placement == NowPlayingBarFactory::Placement::floating) {
            painter.setPen(tokens.border);
            painter.setBrush(tokens.surface);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        } else {
            // Docked: a full-width strip with a hairline above it.
            painter.fillRect(rect(), tokens.surface);
            painter.setPen(tokens.border);
            painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        }
        const auto& track = m_environment.engine().currentTrack();
        if (!track)
            return;
        QFont font = painter.font();
        font.setPixelSize(13);
        painter.setFont(font);
        painter.setPen(tokens.foreground);
        const QRect text = rect().adjusted(20, 0, -20, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, track->title + QStringLiteral(" — ") + track->artist);
        painter.setPen(tokens.muted);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignRight,
                         m_environment.engine().isPlaying() ? tr("Playing") : tr("Paused"));
    }

private:
    BrowseEnvironment& m_environment;
    const NowPlayingBarFactory::Placement m_placement;
};

} // namespace

QWidget* NowPlayingBarFactory::make(BrowseEnvironment& environment, Placement placement, QWidget* parent)
{
    return new PlainNowPlayingBar(environment, placement, parent);
}

} // namespace kavro
