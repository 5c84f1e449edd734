// Dragging sidebar rows into a new order: the drag in progress and the rules that turn a pointer
// over a row into an insert-before position. Positions run from 0 to the list's count (after the
// last row); the dragged item's own place (its index and the one after) is never a target. The
// drag carries only a private MIME type, so no other program and no folder drop target reads it.
// Pure; main thread.
#pragma once

#include "KavroApp/Sidebar/SidebarRows.h"

#include <optional>
#include <QByteArray>
#include <QString>

class QMimeData;

namespace kavro {

struct SidebarReorderSession {
    SidebarReorderPayload::Kind kind = SidebarReorderPayload::Kind::libraryFolder;
    qint64 id = 0;
    QString title;
    QString systemImage;
    int sourceIndex = 0;
    friend bool operator==(const SidebarReorderSession&, const SidebarReorderSession&) = default;

    bool isOwnPlace(int position) const { return position == sourceIndex || position == sourceIndex + 1; }
};

namespace SidebarReorderMetrics {

inline constexpr char mimeType[] = "application/x-kavro-sidebar-reorder";
// Above this many points from a row's top the pointer means "after the row".
inline constexpr double halfRowThreshold = 18;
inline constexpr int landingHeight = 34;
// A release that lands on no target clears the drag this much later.
inline constexpr double cancelDelaySeconds = 0.15;

// "folder:12" or "playlist:-3".
QByteArray transferText(const SidebarReorderPayload& payload);
// The drag's data: the transfer text under the private type only.
QMimeData* mimeData(const SidebarReorderPayload& payload);
bool isReorderDrag(const QMimeData& data);

// The position a pointer `y` points from a row's top means; none for the drag's own place.
std::optional<int> rowTarget(int rowIndex, double y, const std::optional<SidebarReorderSession>& session);

} // namespace SidebarReorderMetrics

} // namespace kavro
