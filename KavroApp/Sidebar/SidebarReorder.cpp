/*
 * Packs a dragged row's kind and id into MIME data, recognises such a drag by its format alone,
 * and turns the pointer's height over a row into an insert-before position.
 */
#include "KavroApp/Sidebar/SidebarReorder.h"

#include <cmath>
#include <QMimeData>

namespace kavro::SidebarReorderMetrics {

QByteArray transferText(const SidebarReorderPayload& payload)
{
    const char* kind = payload.kind == SidebarReorderPayload::Kind::libraryFolder ? "folder:" : "playlist:";
    return QByteArray(kind) + QByteArray::number(payload.id);
}

QMimeData* mimeData(const SidebarReorderPayload& payload)
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(mimeType), transferText(payload));
    return data;
}

bool isReorderDrag(const QMimeData& data) { return data.hasFormat(QString::fromLatin1(mimeType)); }

std::optional<int> rowTarget(int rowIndex, double y, const std::optional<SidebarReorderSession>& session)
{
    // Over row 2, y = 17.9 means 2, while 18 or NaN means 3; when row 2 itself is dragged, both
    // are refused.
    const int candidate = std::isnan(y) || y >= halfRowThreshold ? rowIndex + 1 : rowIndex;
    if (session && session->isOwnPlace(candidate))
        return std::nullopt;
    return candidate;
}

} // namespace kavro::SidebarReorderMetrics
