// A painted text or a label that follows somewhere when clicked, read by assistive technology as a
// link (its name the text) whose press follows it, as Return on it does. Main thread.
#pragma once

#include <functional>

class QWidget;

namespace kavro::AccessibleLink {

// Read as a link whose press runs `follow`; install before the widget is first read.
void install(QWidget* widget, std::function<void()> follow);
// Read as what the widget is again (a label reads as a label).
void remove(QWidget* widget);
bool installed(const QWidget* widget);

} // namespace kavro::AccessibleLink
