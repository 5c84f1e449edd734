// The crash report's save dialog as the export shows it, over the main window.
#pragma once

class QWidget;

namespace kavro {
class KavroApp;
}

QWidget* showCrashExportDialog(kavro::KavroApp& app);
