// What assistive technology is told about the controls that are not plain buttons: the
// volume knob is a slider from 0 to 100, the channel knob a spin box naming its preset, and
// the keypad and the navigation cluster are named groups.
#pragma once

namespace kestrel::panel {

// Registers the controls' accessible interfaces with Qt; later calls do nothing.
void installControlAccessibility();

}  // namespace kestrel::panel
