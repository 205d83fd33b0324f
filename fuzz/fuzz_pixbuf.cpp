// The gdk-pixbuf loader's calls, as a thumbnailer drives them over whatever
// lands in a Downloads folder: random contents in random chunks, stopped at
// any point. Whatever the bytes and the chunking, the loader gives exactly
// what decoding the bytes it was given at once gives (the same picture, or
// an error and no picture), and it refuses the chunk that takes the data past
// the longest file of the form, never a chunk before it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "integration/gdk_pixbuf/pixbuf_glue.h"

namespace {

using integration::TrazForm;

// The plugins read the user's configuration: none here, so that a run
// depends on its input alone (the installed default may still apply; the
// reference reads the same).
const bool kNoUserConfig = [] {
  setenv("XDG_CONFIG_HOME", "/nonexistent/fuzz-config", 1);
  return true;
}();

struct Result {
  int prepared = 0;
  std::vector<std::uint8_t> rgb;
  int width = 0;
  int height = 0;
};

void Prepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
  Result& result = *static_cast<Result*>(data);
  ++result.prepared;
  result.width = gdk_pixbuf_get_width(pixbuf);
  result.height = gdk_pixbuf_get_height(pixbuf);
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < result.height; ++y) {
    result.rgb.insert(result.rgb.end(), pixels + y * rowstride,
                      pixels + y * rowstride + result.width * 3);
  }
}

// A small generator of chunk sizes from the input's seed bytes.
struct Chunker {
  std::uint32_t state;
  std::size_t Next(std::size_t largest) {
    state = state * 1664525u + 1013904223u;
    // Mostly small chunks, sometimes large ones.
    const std::uint32_t pick = state >> 24;
    const std::size_t size = pick < 200 ? 1 + (state >> 8) % 64 : 1 + (state >> 4) % 20000;
    return std::min(size, largest);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Bytes 0-3: form (bit 0 of byte 0), whether to stop early (bit 1), the
  // chunking seed; bytes 4-5: where to stop; the rest, repeated to reach
  // beyond the longest file when byte 0's bit 2 says so, is the file.
  if (size < 6) return 0;
  const TrazForm form = (data[0] & 1) != 0 ? TrazForm::kCompressed : TrazForm::kRaw;
  const bool stop_early = (data[0] & 2) != 0;
  Chunker chunker{static_cast<std::uint32_t>(data[1] | data[2] << 8 | data[3] << 16)};
  std::vector<std::uint8_t> file(data + 6, data + size);
  if ((data[0] & 4) != 0 && !file.empty()) {
    while (file.size() <= integration::LongestFileBytes(form)) {
      file.insert(file.end(), data + 6, data + size);
    }
  }
  const std::size_t stop_at =
      stop_early ? std::min<std::size_t>(file.size(), data[4] | data[5] << 8 | (data[0] >> 3) << 16)
                 : file.size();

  GdkPixbufModule module{};
  integration::FillPixbufVtable(&module, form);
  Result result;
  GError* error = nullptr;
  gpointer context = module.begin_load(nullptr, Prepared, nullptr, &result, &error);
  if (context == nullptr) std::abort();
  std::size_t given = 0;
  bool refused = false;
  while (given < stop_at) {
    const std::size_t n = chunker.Next(stop_at - given);
    if (!module.load_increment(context, file.data() + given, static_cast<guint>(n), &error)) {
      // Refused: only the chunk that crosses the limit, with a message.
      if (given + n <= integration::LongestFileBytes(form) || error == nullptr) std::abort();
      refused = true;
      break;
    }
    given += n;
  }
  g_clear_error(&error);
  const bool stopped = module.stop_load(context, &error) != FALSE;
  if (stopped == (error != nullptr)) std::abort();  // an error exactly when it failed
  g_clear_error(&error);

  if (refused) {
    if (stopped || result.prepared != 0) std::abort();
    return 0;
  }
  // The same as decoding what was given, at once.
  integration::TrazImage expected;
  std::string message;
  const bool decodes = integration::DecodeTrazImage(
      std::span(file).first(given), form,
      integration::ConfiguredMachine(integration::ConfigPlaces::FromEnvironment()), expected,
      message);
  if (decodes != stopped) std::abort();
  if (result.prepared != (decodes ? 1 : 0)) std::abort();
  if (decodes && (result.width != expected.width || result.height != expected.height ||
                  result.rgb != expected.rgb)) {
    std::abort();
  }
  return 0;
}
