/*
 * Pairs each embedded clip's bytes with a name; the spans point at static arrays and copy nothing.
 */
#include "panel/audio/cue_assets.h"

#include <cstddef>
#include <cstdint>

namespace kestrel::assets {
extern const uint8_t clip_radio_transmission[];
// The size needs its own symbol, since sizeof cannot measure an array declared without bounds.
extern const size_t clip_radio_transmission_size;
extern const uint8_t clip_panic[];
extern const size_t clip_panic_size;
}  // namespace kestrel::assets

namespace kestrel::panel {

engine::ClipAsset transmissionClip() {
  return {"radio_transmission",
          std::span(assets::clip_radio_transmission, assets::clip_radio_transmission_size)};
}

engine::ClipAsset panicClip() {
  return {"panic", std::span(assets::clip_panic, assets::clip_panic_size)};
}

}  // namespace kestrel::panel
