// The "Fix metadata" window over the faulty demo library: its column as opened, a running Analyze
// (its local step, and its MusicBrainz step running or paused),
// the suggested fixes after one, and the preflight sheet over the window with file tag writes off
// (its red banner). For the screenshot tool; main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showFixMetadata(KavroApp& app);
QWidget* showFixMetadataScanning(KavroApp& app);
QWidget* showFixMetadataMusicBrainz(KavroApp& app, bool paused);
QWidget* showFixMetadataSuggestions(KavroApp& app);
QWidget* showFixMetadataPreflight(KavroApp& app);
// The first section's table: suggestions, one override, a queued row and a failed file write.
QWidget* showFixMetadataTable(KavroApp& app);

} // namespace kavro
