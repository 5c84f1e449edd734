// Screenshot pages of the tag editor sheet over the main window: a track's tags, its file facts with
// an import lineage, the artist suggestions under a typed prefix, and an album with a new cover.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

enum class MetadataEditorShot { tags, file, suggestions, album };

QWidget* showMetadataEditor(KavroApp& app, MetadataEditorShot shot);

} // namespace kavro
