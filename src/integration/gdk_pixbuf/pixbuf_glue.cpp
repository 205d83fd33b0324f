/*
 * Adapts TRAZ decoding to gdk-pixbuf's incremental loader interface. BeginLoad allocates a
 * LoadContext, which gdk-pixbuf hands back to LoadIncrement for each chunk and to StopLoad once at
 * the end. Chunks are only collected; StopLoad decodes the whole buffer, copies it into a
 * GdkPixbuf and reports it through the prepared and updated callbacks. Once a chunk is refused,
 * the context keeps the reason and every later call fails with it. FillPixbufInfo describes the
 * format whose calls FillPixbufVtable installs.
 */
#include "integration/gdk_pixbuf/pixbuf_glue.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "integration/config/machine_config.h"

namespace integration {

namespace {

// One picture being loaded: gdk-pixbuf's callbacks and the bytes so far.
struct LoadContext {
  TrazForm form = TrazForm::kRaw;
  GdkPixbufModuleSizeFunc size_func = nullptr;
  GdkPixbufModulePreparedFunc prepared_func = nullptr;
  GdkPixbufModuleUpdatedFunc updated_func = nullptr;
  gpointer user_data = nullptr;
  std::vector<std::uint8_t> bytes;
  std::string refusal;  // why the data was refused; nothing more is taken
};

// An error that is already set is left in place, so the first message wins and GLib's rule against
// overwriting a set GError is kept.
void SetError(GError** error, GdkPixbufError code, const std::string& message) {
  if (error != nullptr && *error == nullptr) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, code, message.c_str());
  }
}

// There is one instantiation per form because begin_load receives no form argument, and each
// instantiation fixes the form of the context it makes. The returned context stays allocated until
// StopLoad frees it.
template <TrazForm kForm>
gpointer BeginLoad(GdkPixbufModuleSizeFunc size_func, GdkPixbufModulePreparedFunc prepared_func,
                   GdkPixbufModuleUpdatedFunc updated_func, gpointer user_data, GError** error) {
  (void)error;
  auto context = std::make_unique<LoadContext>();
  context->form = kForm;
  context->size_func = size_func;
  context->prepared_func = prepared_func;
  context->updated_func = updated_func;
  context->user_data = user_data;
  return context.release();
}

gboolean LoadIncrement(gpointer data, const guchar* buffer, guint size, GError** error) {
  LoadContext& context = *static_cast<LoadContext*>(data);
  if (context.refusal.empty()) {
    const std::size_t longest = LongestFileBytes(context.form);
    // bytes never grows past longest, so the subtraction cannot wrap. For example, with 65000
    // bytes of a compressed file held, a chunk of up to 535 bytes is still taken.
    if (size <= longest - context.bytes.size()) {
      context.bytes.insert(context.bytes.end(), buffer, buffer + size);
      return TRUE;
    }
    context.refusal = "longer than any TRAZ " +
                      std::string(context.form == TrazForm::kRaw ? "raw" : "compressed") +
                      " picture (at most " + std::to_string(longest) + " bytes)";
  }
  // Reached both by the chunk that is refused and by every chunk after it.
  SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, context.refusal);
  return FALSE;
}

gboolean StopLoad(gpointer data, GError** error) {
  // Takes ownership at once, so the context is freed on every return below.
  const std::unique_ptr<LoadContext> context(static_cast<LoadContext*>(data));
  if (!context->refusal.empty()) {
    SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, context->refusal);
    return FALSE;
  }

  TrazImage image;
  std::string message;
  if (!DecodeTrazImage(context->bytes, context->form,
                       ConfiguredMachine(ConfigPlaces::FromEnvironment()), image, message)) {
    SetError(error, GDK_PIXBUF_ERROR_CORRUPT_IMAGE, message);
    return FALSE;
  }
  int width = image.width;
  int height = image.height;
  if (context->size_func != nullptr) {
    // The caller may ask for another size (gdk-pixbuf scales what it gets)
    // or for none at all: width or height 0 means the picture is not wanted.
    context->size_func(&width, &height, context->user_data);
    if (width == 0 || height == 0) return TRUE;
  }
  // Made at the decoded size, not at the size size_func asked for.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, image.width, image.height);
  if (pixbuf == nullptr) {
    SetError(error, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory for the picture");
    return FALSE;
  }
  const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  // Copied row by row because the pixbuf's rowstride may be wider than width * 3, while the rows
  // of image.rgb are packed.
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  for (int y = 0; y < image.height; ++y) {
    std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * rowstride,
                image.rgb.data() + static_cast<std::size_t>(y) * row_bytes, row_bytes);
  }
  if (context->prepared_func != nullptr) {
    context->prepared_func(pixbuf, nullptr, context->user_data);
  }
  if (context->updated_func != nullptr) {
    context->updated_func(pixbuf, 0, 0, image.width, image.height, context->user_data);
  }
  // Drops the reference that gdk_pixbuf_new returned, once the callbacks have had the pixbuf.
  g_object_unref(pixbuf);
  return TRUE;
}

// No signature: a raw picture has no header, and a compressed one starts with
// a TypeWord that any file may start with. gdk-pixbuf finds the modules by
// MIME type, which the name gives.
GdkPixbufModulePattern kNoSignature[] = {{nullptr, nullptr, 0}};

}  // namespace

void FillPixbufVtable(GdkPixbufModule* module, TrazForm form) {
  module->begin_load =
      form == TrazForm::kRaw ? BeginLoad<TrazForm::kRaw> : BeginLoad<TrazForm::kCompressed>;
  module->load_increment = LoadIncrement;
  module->stop_load = StopLoad;
}

// The arrays are static, so the pointers stored in info stay valid after the call. The const_casts
// only fit string literals to GdkPixbufFormat's non-const fields.
void FillPixbufInfo(GdkPixbufFormat* info, TrazForm form) {
  static const gchar* raw_mime_types[] = {"image/x-traz-pic", nullptr};
  static const gchar* compressed_mime_types[] = {"image/x-traz-cmp", nullptr};
  static const gchar* raw_extensions[] = {"pic", nullptr};
  static const gchar* compressed_extensions[] = {"cmp", nullptr};
  const bool raw = form == TrazForm::kRaw;
  info->name = const_cast<gchar*>(raw ? "traz-pic" : "traz-cmp");
  info->signature = kNoSignature;
  info->domain = nullptr;
  info->description =
      const_cast<gchar*>(raw ? "TRAZ raw picture" : "TRAZ compressed picture");
  info->mime_types = const_cast<gchar**>(raw ? raw_mime_types : compressed_mime_types);
  info->extensions = const_cast<gchar**>(raw ? raw_extensions : compressed_extensions);
  info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
  info->license = const_cast<gchar*>("MIT");
  info->disabled = FALSE;
}

}  // namespace integration
