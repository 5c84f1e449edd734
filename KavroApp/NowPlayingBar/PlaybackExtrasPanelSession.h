// Open/closed state of the extras strip (equaliser, visualizer, output) above the playback bar.
#pragma once

#include "KavroApp/Support/PanelStripSession.h"

namespace kavro {

class PlaybackExtrasPanelSession final : public PanelStripSession {
public:
    using PanelStripSession::PanelStripSession;
};

} // namespace kavro
