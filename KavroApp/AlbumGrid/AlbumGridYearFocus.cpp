/*
 * Works out the focused year in two passes over the header tops and writes it back only when it
 * differs. updateFromScroll() checks its context, then asks focusedSection(); reconciled() is
 * separate and looks only at ids.
 */
#include "KavroApp/AlbumGrid/AlbumGridYearFocus.h"

#include <cmath>

namespace kavro {

std::optional<QString> AlbumGridYearFocus::focusedSection(const QList<HeaderTop>& headers, double scrollOffset)
{
    const HeaderTop* best = nullptr;
    double bestY = 0;
    // Ties on y keep the later header, as a stable ascending sort whose last element is taken would.
    for (const HeaderTop& header : headers) {
        const double y = header.contentY - scrollOffset;
        // At offset 1000, tops at 400, 1060 and 1300 give y -600, 60 and 300; 60 is the largest
        // within 72, so the second header wins.
        if (y <= kFocusLineY && (!best || y >= bestY)) {
            best = &header;
            bestY = y;
        }
    }
    if (best)
        return best->sectionId;
    // Reached only with best still null, so bestY can be reused for the distance.
    for (const HeaderTop& header : headers) {
        const double distance = std::abs(header.contentY - scrollOffset);
        if (!best || distance < bestY) {
            best = &header;
            bestY = distance;
        }
    }
    return best ? std::optional<QString>(best->sectionId) : std::nullopt;
}

bool AlbumGridYearFocus::updateFromScroll(QString& focused, const QList<HeaderTop>& headers, double scrollOffset,
                                          const Context& context)
{
    if (!context.usesYearSections || context.sectionCount <= 1 || context.isYearScrubbing || headers.isEmpty())
        return false;
    const std::optional<QString> chosen = focusedSection(headers, scrollOffset);
    if (!chosen || *chosen == focused)
        return false;
    focused = *chosen;
    return true;
}

QString AlbumGridYearFocus::reconciled(const QString& focused, const QStringList& entryIds)
{
    if (entryIds.contains(focused))
        return focused;
    return entryIds.isEmpty() ? QString() : entryIds.first();
}

} // namespace kavro
