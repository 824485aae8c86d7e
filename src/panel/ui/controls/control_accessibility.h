// What assistive technology is told about the controls that are not plain buttons: the
// volume knob is a slider from 0 to 100, the channel knob a spin box naming its preset, and
// the keypad and the navigation cluster are named groups, and the PTT key and the emergency
// button are buttons whose pressed state is what they stand for.
#pragma once

class QWidget;

namespace kestrel::panel {

// Tells assistive technology that `key`'s pressed state changed.
void announcePressedChange(QWidget* key);

// Registers the controls' accessible interfaces with Qt; later calls do nothing.
void installControlAccessibility();

}  // namespace kestrel::panel
