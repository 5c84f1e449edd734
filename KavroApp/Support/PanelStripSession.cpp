/*
 * Opens or closes a strip, storing the new state before changed() is emitted; closing leaves it
 * mounted.
 */
#include "KavroApp/Support/PanelStripSession.h"

namespace kavro {

void PanelStripSession::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_isExpanded)
        return;
    if (expanded) {
        // isExpanded() still reads false here.
        if (onWillExpand)
            onWillExpand();
        m_isMounted = true;
    }
    m_isExpanded = expanded;
    m_lastChangeAnimated = animated;
    Q_EMIT changed();
}

} // namespace kavro
