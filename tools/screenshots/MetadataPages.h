// The metadata windows and sheets for the screenshot tool: the change history after a restore, the
// album review sheet, and the preview stacked over it on its second of three pages. Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showMetadataHistory(KavroApp& app);
QWidget* showFixMetadataAlbumReview(KavroApp& app);
QWidget* showFixMetadataPreview(KavroApp& app);

} // namespace kavro
