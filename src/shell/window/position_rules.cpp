#include "shell/window/position_rules.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

namespace kestrel::shell {
namespace {

constexpr int32_t kProbeDrop = 24;
constexpr double kMarginPoints = 12.0;

// Sums in the window system's 32-bit coordinates wrap as they would there, rather than
// being undefined.
int32_t wrap32(int64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

// An integer as the file writes it: no fraction, no exponent, inside the 32-bit range.
std::optional<int32_t> int32_member(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    auto value = it->get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
    return static_cast<int32_t>(value);
  }
  if (it->is_number_integer()) {
    auto value = it->get<int64_t>();
    if (value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max()) {
      return std::nullopt;
    }
    return static_cast<int32_t>(value);
  }
  return std::nullopt;
}

}  // namespace

PhysicalPosition probe_point(PhysicalPosition saved, PhysicalSize outer) {
  // The width is unsigned 32-bit; its half always fits a signed 32-bit value.
  const int64_t halfWidth = outer.width / 2;
  return {wrap32(saved.x + halfWidth), wrap32(int64_t{saved.y} + kProbeDrop)};
}

namespace {

bool work_area_holds(const Monitor& monitor, PhysicalPosition point) {
  // Work-area extents are compared as the window system's signed 32-bit values.
  const int32_t left = monitor.workAreaPosition.x;
  const int32_t top = monitor.workAreaPosition.y;
  const int32_t right = wrap32(int64_t{left} + static_cast<int32_t>(monitor.workAreaSize.width));
  const int32_t bottom = wrap32(int64_t{top} + static_cast<int32_t>(monitor.workAreaSize.height));
  return left <= point.x && point.x < right && top <= point.y && point.y < bottom;
}

}  // namespace

const Monitor* monitor_containing(const std::vector<Monitor>& monitors, PhysicalPosition point) {
  for (const Monitor& monitor : monitors) {
    if (work_area_holds(monitor, point)) return &monitor;
  }
  return nullptr;
}

const Monitor* monitor_holding(const std::vector<Monitor>& monitors, const SavedPlace& place,
                               PhysicalSize outer) {
  const PhysicalPosition probe = probe_point(place.position, outer);
  if (!place.output.empty()) {
    for (const Monitor& monitor : monitors) {
      if (monitor.name != place.output) continue;
      // Its own display, judged alone: where a display of another scale overlaps it in
      // pixels, the first that holds the point could be that one.
      if (work_area_holds(monitor, probe)) return &monitor;
      break;
    }
  }
  return monitor_containing(monitors, probe);
}

int32_t margin_pixels(double scaleFactor) {
  const double margin = std::round(kMarginPoints * scaleFactor);  // halves away from zero
  if (std::isnan(margin)) return 0;
  if (margin <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (margin >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(margin);
}

PhysicalPosition bottom_right_position(const Monitor& monitor, PhysicalSize outer) {
  const int64_t margin = margin_pixels(monitor.scaleFactor);
  const int64_t x = int64_t{monitor.workAreaPosition.x} +
                    static_cast<int32_t>(monitor.workAreaSize.width) - margin -
                    static_cast<int32_t>(outer.width);
  const int64_t y = int64_t{monitor.workAreaPosition.y} +
                    static_cast<int32_t>(monitor.workAreaSize.height) - margin -
                    static_cast<int32_t>(outer.height);
  return {wrap32(x), wrap32(y)};
}

std::string format_saved_position(const SavedPlace& place) {
  std::string text =
      "{\"x\":" + std::to_string(place.position.x) + ",\"y\":" + std::to_string(place.position.y);
  if (!place.output.empty()) {
    // Escaped as JSON wants; a name that is not UTF-8 has its bytes replaced, not thrown.
    text +=
        ",\"output\":" +
        nlohmann::json(place.output).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return text + "}";
}

std::optional<SavedPlace> parse_saved_position(std::string_view text) {
  nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  auto x = int32_member(parsed, "x");
  auto y = int32_member(parsed, "y");
  if (!x || !y) return std::nullopt;
  SavedPlace place{{*x, *y}, {}};
  if (auto output = parsed.find("output"); output != parsed.end() && output->is_string()) {
    place.output = output->get<std::string>();
  }
  return place;
}

}  // namespace kestrel::shell
