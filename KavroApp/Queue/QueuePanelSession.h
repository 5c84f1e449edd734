// Open/closed state of the up-next strip above the playback bar.
#pragma once

#include "KavroApp/Support/PanelStripSession.h"

namespace kavro {

class QueuePanelSession final : public PanelStripSession {
public:
    using PanelStripSession::PanelStripSession;
};

} // namespace kavro
