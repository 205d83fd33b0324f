// A picture's bytes shown on a freshly made adapter, as the viewer leaves a
// picture it loaded: the adapter's mode for the picture's kind entered (EGA
// and VGA with the machine's colours), the bytes put into video memory, and
// the adapter's render of it. trazconv and the desktop plugins both show
// pictures this way.
//
//   ShownPicture shown = ShowPicture(bytes, shown_bytes, AdapterKind::kVga, 1, 14);
//   ... shown.frame.width, shown.frame.rgb, shown.clear ...
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "picture/adapter_kind.h"
#include "platform/adapter/adapter.h"

namespace integration {

struct ShownPicture {
  pc::Frame frame;
  // The colours of clear and set pixels: black and white on Hercules and
  // CGA, the palette's on EGA and VGA.
  std::array<std::uint8_t, 3> clear{0, 0, 0};
  std::array<std::uint8_t, 3> set{255, 255, 255};
};

// What the adapter shows once the first `shown_bytes` of `picture` are put
// on a freshly entered mode of `kind`; clear and set pixels of EGA and VGA
// pictures take the palette values `background` and `foreground`.
ShownPicture ShowPicture(std::span<const std::uint8_t> picture, std::size_t shown_bytes,
                         zorivan::AdapterKind kind, std::uint8_t background,
                         std::uint8_t foreground);

}  // namespace integration
