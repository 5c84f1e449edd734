// The compact equaliser popover that the extras strip's Equalizer tile opens. Not built yet: until
// it is, there is no popover to open and the tile stays dimmed whatever the feature switch says.
#pragma once

class QWidget;

namespace kavro::SimpleEQPopoverView {

// The popover for the strip, or null while there is none.
inline QWidget* make(QWidget* /*parent*/) { return nullptr; }
inline constexpr bool isAvailable = false;

} // namespace kavro::SimpleEQPopoverView
