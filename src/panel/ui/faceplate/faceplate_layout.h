// Where everything sits on the radio, in logical pixels from the radio's top-left corner.
// Shared by the drawing, the widgets' places and the hit-rect measurement.
#pragma once

namespace kestrel::panel::layout {

struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  double right() const { return x + width; }
  double bottom() const { return y + height; }
};

inline constexpr double RADIO_W = 220;
inline constexpr double RADIO_H = 584;
inline constexpr double CHASSIS_H = 520;
inline constexpr double ANTENNA_ZONE_H = 64;

// The body art pieces that make the radio's outline (and by which it is dragged).
inline constexpr Box ANTENNA_WHIP{13, 4, 15, 62};
inline constexpr Box ANTENNA_TIP{18.4, 2, 5, 5};
inline constexpr Box CHASSIS{0, ANTENNA_ZONE_H, RADIO_W, CHASSIS_H};
inline constexpr Box ANTENNA_COLLAR{9, 46, 23, 26};

// The hotspots that hold the LCD and the controls.
inline constexpr Box HS_KNOBS{94, 72, 100, 58};
inline constexpr Box HS_EMERGENCY{38, 72, 44, 58};
inline constexpr Box HS_SCREEN{26, 174, 168, 108};
inline constexpr Box HS_NAV{26, 288, 168, 46};
inline constexpr Box HS_KEYPAD{24, 340, 172, 176};
inline constexpr Box HS_PTT{0, 194, 18, 170};
// The QUIT button hangs below the keypad's key grid.
inline constexpr Box QUIT_BUTTON{24, 542, 56, 26};

inline constexpr Box LEDS{24, 520, 172, 16};

}  // namespace kestrel::panel::layout
