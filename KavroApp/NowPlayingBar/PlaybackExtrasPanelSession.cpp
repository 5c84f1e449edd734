#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"

namespace kavro {

void PlaybackExtrasPanelSession::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_isExpanded)
        return;
    if (expanded) {
        if (onWillExpand)
            onWillExpand();
        m_isMounted = true;
    }
    m_isExpanded = expanded;
    m_lastChangeAnimated = animated;
    Q_EMIT changed();
}

} // namespace kavro
