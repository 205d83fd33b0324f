// The entry points gdk-pixbuf looks up in a loader module; built once for
// each form (PC_TRAZ_COMPRESSED 0 or 1), as libpixbufloader-traz-pic.so and
// libpixbufloader-traz-cmp.so.
#include "integration/gdk_pixbuf/pixbuf_glue.h"

#ifndef PC_TRAZ_COMPRESSED
#error "PC_TRAZ_COMPRESSED chooses the form of this module"
#endif

namespace {
constexpr integration::TrazForm kForm =
    PC_TRAZ_COMPRESSED ? integration::TrazForm::kCompressed : integration::TrazForm::kRaw;
}  // namespace

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
  integration::FillPixbufVtable(module, kForm);
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) { integration::FillPixbufInfo(info, kForm); }

}  // extern "C"
