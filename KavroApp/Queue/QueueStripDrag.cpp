#include "KavroApp/Queue/QueueStripDrag.h"

#include "Playback/Engine/QueueReorder.h"

#include <cmath>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace kavro::QueueStripDrag {

namespace {

std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::abs(number) > 9.0e15)
        return std::nullopt;
    return qint64(number);
}

} // namespace

QByteArray encode(const QueueStripDragPayload& payload)
{
    QJsonObject object;
    object.insert(QStringLiteral("sourceIndex"), payload.sourceIndex);
    object.insert(QStringLiteral("trackId"), payload.trackId);
    object.insert(QStringLiteral("instanceId"), payload.instanceId.toString(QUuid::WithoutBraces));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<QueueStripDragPayload> decode(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const auto source = integer(object.value(QStringLiteral("sourceIndex")));
    const auto track = integer(object.value(QStringLiteral("trackId")));
    const QUuid instance = QUuid::fromString(object.value(QStringLiteral("instanceId")).toString());
    if (!source || !track || instance.isNull())
        return std::nullopt;
    return QueueStripDragPayload{*source, *track, instance};
}

std::optional<QueueStripDragPayload> payload(const QMimeData* mime)
{
    const QString type = QString::fromLatin1(mimeType);
    if (!mime || !mime->hasFormat(type))
        return std::nullopt;
    return decode(mime->data(type));
}

QMimeData* makeMimeData(const QueueStripDragPayload& payload)
{
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(mimeType), encode(payload));
    return mime;
}

bool acceptsDrop(const QueueStripDragPayload& payload, qsizetype insertBefore, const QList<QUuid>& instanceIds)
{
    const qsizetype count = instanceIds.size();
    if (payload.sourceIndex < 0 || payload.sourceIndex >= count)
        return false;
    // The queue changed under the drag: the dragged entry is elsewhere or gone.
    if (instanceIds.at(payload.sourceIndex) != payload.instanceId)
        return false;
    return QueueReorder::validatesDrop(payload.sourceIndex, insertBefore, count);
}

} // namespace kavro::QueueStripDrag
