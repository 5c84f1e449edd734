// Screenshot pages of the tag editor sheet over the main window: a track's tags, its file facts with
// an import lineage, the artist suggestions under a typed prefix, and an album with a new cover.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

// Every field section's tab, the artist suggestions and the album's artwork replaced.
enum class MetadataEditorShot { tags, credits, details, analysis, file, options, suggestions, album };

QWidget* showMetadataEditor(KavroApp& app, MetadataEditorShot shot);

} // namespace kavro
