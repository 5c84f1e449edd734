// An exclusive group of option buttons (segments, swatches) as the keys and a screen reader meet it:
// one Tab stop, on the option chosen (Qt's Tab entered on the group's first option wherever the
// choice was); the arrows walk and choose the others as Qt's do; each option reads as a radio
// button, checked when chosen. Main thread.
#pragma once

class QButtonGroup;

namespace kavro::ChosenOptionGroup {

// Once the group holds its buttons; follows every later change of the choice.
void follow(QButtonGroup* group);

} // namespace kavro::ChosenOptionGroup
