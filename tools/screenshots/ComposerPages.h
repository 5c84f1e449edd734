// The smart playlist composer's shots: the empty composer, a preview of two rules, and the filter
// picker over the composer (its grid of categories, and its tempo step).
#pragma once

class QWidget;

namespace kavro {
class KavroApp;

enum class ComposerShot { empty, preview, picker, pickerTempo };

QWidget* showComposer(KavroApp& app, ComposerShot shot);

} // namespace kavro
