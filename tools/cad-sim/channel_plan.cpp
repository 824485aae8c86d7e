/*
 * Turns frequency text into a channel, and kHz back into the server's spelling. channelFor checks
 * the shape of the text, reduces both accepted forms to whole kHz, checks the band and then looks
 * for a preset. Integer kHz keeps the preset match exact.
 */
#include "channel_plan.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kestrel::cadsim {
namespace {

struct Preset {
  int64_t khz;
  const char* label;
  bool secure;
};

constexpr std::array<Preset, 4> kPresets = {{
    {460500, "PH1 COMM", false},
    {460125, "ODNR TAC", false},
    {461125, "PH3 OSHP", false},
    {kSecureKhz, "PH4 FCSO", true},
}};

bool allDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Has no overflow check; channelFor passes six digits at most.
int64_t toNumber(std::string_view digits) {
  int64_t value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::variant<Channel, TuneRefusal> channelFor(std::string_view freq) {
  int64_t khz = 0;
  if (freq.size() == 6 && allDigits(freq) && freq[0] != '0') {
    khz = toNumber(freq);
  } else if (freq.size() == 7 && freq[3] == '.' && allDigits(freq.substr(0, 3)) &&
             allDigits(freq.substr(4)) && freq[0] != '0') {
    // "460.500" gives 460 * 1000 + 500 = 460500, matching the six-digit form.
    khz = toNumber(freq.substr(0, 3)) * 1000 + toNumber(freq.substr(4));
  } else {
    return TuneRefusal{"not a frequency"};
  }
  if (khz < kBandLowKhz || khz > kBandHighKhz) return TuneRefusal{"out of band"};
  for (const auto& preset : kPresets) {
    if (preset.khz == khz) return Channel{khz, preset.label, preset.secure};
  }
  return Channel{khz, "", false};
}

std::string serverFreq(int64_t khz) {
  std::string fraction = std::to_string(khz % 1000);
  // Restores zeros the remainder drops: 460005 leaves "5", padded to "005" for "460.005".
  fraction.insert(0, 3 - fraction.size(), '0');
  return std::to_string(khz / 1000) + "." + fraction;
}

}  // namespace kestrel::cadsim
