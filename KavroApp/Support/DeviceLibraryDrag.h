// Starts the drag of library items that a paired device's sidebar row or shelf takes: the items as
// device-library payloads (beside whatever the source adds of its own) under a preview of one line
// of text. Main thread.
#pragma once

#include <QString>

#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"

class QFont;
class QMimeData;
class QPixmap;
class QWidget;

namespace kavro {

namespace DeviceLibraryDrag {

// The line of text over a translucent rounded plate, at the source's pixel ratio.
QPixmap preview(const QString& text, const QFont& font, const QColor& ink, qreal devicePixelRatio);
// Adds the list to the data (both its types) and runs the copy drag; returns when it ended.
void run(QWidget* source, QMimeData* data, const DeviceLibraryDropPayloadList& items, const QString& previewText,
         const QFont& font, const QColor& ink);

} // namespace DeviceLibraryDrag

} // namespace kavro
