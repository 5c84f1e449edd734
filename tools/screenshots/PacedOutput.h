// The shots' audio output: it plays nowhere, but pulls the player's frames at a sound card's pace
// and drops them, so playback runs on as it does for a user with a working output. An output that
// never pulls looks, to the engine, like a file that will not start. Main thread.
#pragma once

#include "Playback/Audio/AudioOutput.h"

#include <algorithm>
#include <vector>
#include <QElapsedTimer>
#include <QTimer>

namespace kavro {

class PacedOutput final : public AudioOutput {
public:
    PacedOutput()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { pull(); });
    }

    AudioFormat format() const override { return m_format; }
    void setSource(AudioRenderSource* source) override
    {
        m_source = source;
        m_pulled = 0;
        m_clock.start();
        if (source)
            m_timer.start();
        else
            m_timer.stop();
    }
    bool setDevice(const QByteArray&) override { return true; }

private:
    void pull()
    {
        if (!m_source)
            return;
        const qint64 due = m_clock.nsecsElapsed() * m_format.sampleRate / 1'000'000'000;
        while (m_pulled < due) {
            const int block = int(std::min<qint64>(kBlockFrames, due - m_pulled));
            m_source->render(m_block.data(), block);
            m_pulled += block;
        }
    }

    static constexpr int kBlockFrames = 512;
    AudioFormat m_format;
    AudioRenderSource* m_source = nullptr;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_pulled = 0;
    std::vector<float> m_block = std::vector<float>(std::size_t(kBlockFrames * m_format.channels));
};

} // namespace kavro
