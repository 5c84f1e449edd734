// The genre and composer pages as the screenshot tool photographs them, in the window over their
// sections. The demo library tags no composers, so the composer page is given a composer route
// with the demo's classical tracks as its loaded tracks. Main thread.
#pragma once

class QWidget;

namespace kavro {

class KavroApp;

QWidget* showGenrePage(KavroApp& app);
QWidget* showComposerPage(KavroApp& app);

} // namespace kavro
