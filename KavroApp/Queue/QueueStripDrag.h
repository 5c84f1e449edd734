// The drag item of a queue chip and the rules a drop over the strip follows. The item travels under
// a private MIME type only the strip reads: the JSON {"sourceIndex", "trackId"} plus the entry's
// instance id, so a drop is refused when the entry at sourceIndex is no longer the dragged one.
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QUuid>

class QMimeData;

namespace kavro {

struct QueueStripDragPayload {
    qint64 sourceIndex = 0;
    qint64 trackId = 0;
    QUuid instanceId;

    friend bool operator==(const QueueStripDragPayload&, const QueueStripDragPayload&) = default;
};

namespace QueueStripDrag {

inline constexpr char mimeType[] = "application/x-kavro-queue-chip";

QByteArray encode(const QueueStripDragPayload& payload);
// None unless both integer keys and a valid instance id are present.
std::optional<QueueStripDragPayload> decode(const QByteArray& json);
// Only the private type is read: a plain JSON drag from elsewhere is no queue chip.
std::optional<QueueStripDragPayload> payload(const QMimeData* mime);
QMimeData* makeMimeData(const QueueStripDragPayload& payload);

// Whether dropping the payload at insertBefore moves something in this queue: the source is still
// the dragged entry and the move is not onto its own place.
bool acceptsDrop(const QueueStripDragPayload& payload, qsizetype insertBefore, const QList<QUuid>& instanceIds);

} // namespace QueueStripDrag

} // namespace kavro
