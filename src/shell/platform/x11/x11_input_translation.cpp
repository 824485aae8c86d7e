#include "shell/platform/x11/x11_input_translation.h"

#include <array>
#include <utility>

namespace kestrel::shell {
namespace {

constexpr int16_t kNone = -1;
// X key codes are the Linux evdev codes shifted by 8.
constexpr uint32_t kEvdevOffset = 8;

// {evdev code, macOS virtual key code}: every key of a US ANSI keyboard, the ISO key, the
// keypad, F1 to F20 and the media keys. Print Screen, Scroll Lock and Pause sit where an
// extended Apple keyboard has F13 to F15, and macOS reports them as those keys too.
constexpr std::pair<uint16_t, uint8_t> kEvdevToMac[] = {
    {1, 0x35},   {2, 0x12},   {3, 0x13},   {4, 0x14},   {5, 0x15},   {6, 0x17},   {7, 0x16},
    {8, 0x1A},   {9, 0x1C},   {10, 0x19},  {11, 0x1D},  {12, 0x1B},  {13, 0x18},  {14, 0x33},
    {15, 0x30},  {16, 0x0C},  {17, 0x0D},  {18, 0x0E},  {19, 0x0F},  {20, 0x11},  {21, 0x10},
    {22, 0x20},  {23, 0x22},  {24, 0x1F},  {25, 0x23},  {26, 0x21},  {27, 0x1E},  {28, 0x24},
    {29, 0x3B},  {30, 0x00},  {31, 0x01},  {32, 0x02},  {33, 0x03},  {34, 0x05},  {35, 0x04},
    {36, 0x26},  {37, 0x28},  {38, 0x25},  {39, 0x29},  {40, 0x27},  {41, 0x32},  {42, 0x38},
    {43, 0x2A},  {44, 0x06},  {45, 0x07},  {46, 0x08},  {47, 0x09},  {48, 0x0B},  {49, 0x2D},
    {50, 0x2E},  {51, 0x2B},  {52, 0x2F},  {53, 0x2C},  {54, 0x3C},  {55, 0x43},  {56, 0x3A},
    {57, 0x31},  {58, 0x39},  {59, 0x7A},  {60, 0x78},  {61, 0x63},  {62, 0x76},  {63, 0x60},
    {64, 0x61},  {65, 0x62},  {66, 0x64},  {67, 0x65},  {68, 0x6D},  {69, 0x47},  {70, 0x6B},
    {71, 0x59},  {72, 0x5B},  {73, 0x5C},  {74, 0x4E},  {75, 0x56},  {76, 0x57},  {77, 0x58},
    {78, 0x45},  {79, 0x53},  {80, 0x54},  {81, 0x55},  {82, 0x52},  {83, 0x41},  {86, 0x0A},
    {87, 0x67},  {88, 0x6F},  {96, 0x4C},  {97, 0x3E},  {98, 0x4B},  {99, 0x69},  {100, 0x3D},
    {102, 0x73}, {103, 0x7E}, {104, 0x74}, {105, 0x7B}, {106, 0x7C}, {107, 0x77}, {108, 0x7D},
    {109, 0x79}, {110, 0x72}, {111, 0x75}, {113, 0x4A}, {114, 0x49}, {115, 0x48}, {117, 0x51},
    {119, 0x71}, {125, 0x37}, {126, 0x36}, {183, 0x69}, {184, 0x6B}, {185, 0x71}, {186, 0x6A},
    {187, 0x40}, {188, 0x4F}, {189, 0x50}, {190, 0x5A},
};

constexpr std::array<int16_t, 256> buildTable() {
  std::array<int16_t, 256> table{};
  for (auto& entry : table) entry = kNone;
  for (auto [evdev, mac] : kEvdevToMac) table[evdev + kEvdevOffset] = mac;
  return table;
}

constexpr std::array<int16_t, 256> kXToMac = buildTable();

// The modifier keys, which macOS reports only as flag changes: their device-dependent bit
// and the device-independent one, as in an event's flags.
struct Modifier {
  uint32_t macCode;
  uint64_t deviceBit;
  uint64_t familyBit;
};
constexpr Modifier kModifiers[] = {
    {0x3B, 0x1, 0x40000},     // Left Control
    {0x38, 0x2, 0x20000},     // Left Shift
    {0x3C, 0x4, 0x20000},     // Right Shift
    {0x37, 0x8, 0x100000},    // Left Command (Super)
    {0x36, 0x10, 0x100000},   // Right Command (Super)
    {0x3A, 0x20, 0x80000},    // Left Option (Alt)
    {0x3D, 0x40, 0x80000},    // Right Option (AltGr)
    {0x3E, 0x2000, 0x40000},  // Right Control
    {0x39, 0, 0},             // Caps Lock: a lock, reported by its own change only
};

const Modifier* modifierFor(uint32_t macCode) {
  for (const Modifier& m : kModifiers) {
    if (m.macCode == macCode) return &m;
  }
  return nullptr;
}

uint64_t familyFlags(uint64_t deviceFlags) {
  uint64_t flags = deviceFlags;
  for (const Modifier& m : kModifiers) {
    if (deviceFlags & m.deviceBit) flags |= m.familyBit;
  }
  return flags;
}

}  // namespace

std::optional<uint32_t> mac_key_code_for_x11(uint32_t xKeycode) {
  if (xKeycode >= kXToMac.size() || kXToMac[xKeycode] == kNone) return std::nullopt;
  return static_cast<uint32_t>(kXToMac[xKeycode]);
}

std::optional<uint32_t> x11_key_code_for_mac(uint32_t macKeyCode) {
  // The table lists the extended keys (F13 and up) after the ones that share their codes.
  std::optional<uint32_t> found;
  for (auto [evdev, mac] : kEvdevToMac) {
    if (mac == macKeyCode) found = evdev + kEvdevOffset;
  }
  return found;
}

TapEvents X11InputTranslator::keyPress(uint32_t xKeycode, uint64_t serverTime, int64_t nowMs) {
  if (heldRelease_ && heldRelease_->xKeycode == xKeycode &&
      heldRelease_->serverTime == serverTime &&
      nowMs - heldRelease_->arrivedMs <= kAutoRepeatPairMs) {
    // Auto-repeat: the key never came up.
    heldRelease_.reset();
    return {};
  }
  TapEvents out = flush();
  out.add(key(xKeycode, true));
  return out;
}

TapEvents X11InputTranslator::keyRelease(uint32_t xKeycode, uint64_t serverTime, int64_t nowMs) {
  TapEvents out = flush();
  // Keys with no place in the binding model report nothing, so need no waiting.
  if (mac_key_code_for_x11(xKeycode)) {
    heldRelease_ = HeldRelease{xKeycode, serverTime, nowMs};
  }
  return out;
}

TapEvents X11InputTranslator::buttonPress(uint32_t xButton) {
  TapEvents out = flush();
  out.add(button(xButton, true));
  return out;
}

TapEvents X11InputTranslator::buttonRelease(uint32_t xButton) {
  TapEvents out = flush();
  out.add(button(xButton, false));
  return out;
}

TapEvents X11InputTranslator::expire(int64_t nowMs) {
  if (!heldRelease_ || nowMs - heldRelease_->arrivedMs <= kAutoRepeatPairMs) return {};
  return flush();
}

std::optional<int64_t> X11InputTranslator::msUntilExpiry(int64_t nowMs) const {
  if (!heldRelease_) return std::nullopt;
  const int64_t left = heldRelease_->arrivedMs + kAutoRepeatPairMs + 1 - nowMs;
  return left > 0 ? left : 0;
}

TapEvents X11InputTranslator::flush() {
  TapEvents out;
  if (!heldRelease_) return out;
  const uint32_t xKeycode = heldRelease_->xKeycode;
  heldRelease_.reset();
  out.add(key(xKeycode, false));
  return out;
}

std::optional<TapEvent> X11InputTranslator::key(uint32_t xKeycode, bool down) {
  auto mac = mac_key_code_for_x11(xKeycode);
  if (!mac) return std::nullopt;
  // The X server repeats raw presses of a held key; the tap reports the first only.
  if (down && keysDown_.test(xKeycode)) return std::nullopt;
  keysDown_.set(xKeycode, down);
  if (const Modifier* modifier = modifierFor(*mac)) {
    if (down) {
      modifierFlags_ |= modifier->deviceBit;
    } else {
      modifierFlags_ &= ~modifier->deviceBit;
    }
    return TapEvent{
        .type = TapEventType::FlagsChanged, .keycode = *mac, .flags = familyFlags(modifierFlags_)};
  }
  return TapEvent{.type = down ? TapEventType::KeyDown : TapEventType::KeyUp, .keycode = *mac};
}

std::optional<TapEvent> X11InputTranslator::button(uint32_t xButton, bool down) {
  // X numbers buttons from 1 with the wheel at 4 to 7; the side buttons are 8 and 9.
  // macOS counts from 0 with the side buttons at 3 and 4; left and right are not
  // "other" buttons there.
  int64_t macButton = 0;
  switch (xButton) {
    case 2:
      macButton = 2;
      break;
    case 8:
      macButton = 3;
      break;
    case 9:
      macButton = 4;
      break;
    default:
      return std::nullopt;
  }
  if (down && buttonsDown_.test(xButton)) return std::nullopt;
  buttonsDown_.set(xButton, down);
  return TapEvent{.type = down ? TapEventType::OtherMouseDown : TapEventType::OtherMouseUp,
                  .button = macButton};
}

}  // namespace kestrel::shell
