// The gdk-pixbuf loader of TRAZ pictures: the calls of a gdk-pixbuf module
// over DecodeTrazImage. Each form is a module of its own (gdk-pixbuf picks a
// module by MIME type, and only the name tells a raw file from a compressed
// one): `pixbuf_module.cpp`, built once per form, hands these to gdk-pixbuf.
//
// Loading is incremental: the data may arrive in chunks of any size, and is
// kept until the end, since nothing can be drawn before the whole file is
// there. A chunk that takes the data past the longest file of the form is
// refused at once, so a reader that is fed something else stops early.
#pragma once

// The module interface is gdk-pixbuf's "backend" part: the build defines
// GDK_PIXBUF_ENABLE_BACKEND for every user of this header.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "integration/image/traz_image.h"

namespace integration {

// Fills `module`'s calls for pictures of `form` (incremental loading only;
// gdk-pixbuf loads whole files through the same calls).
void FillPixbufVtable(GdkPixbufModule* module, TrazForm form);
// Describes the format of `form`: name "traz-pic" or "traz-cmp", its MIME type
// and extension. The strings are static.
void FillPixbufInfo(GdkPixbufFormat* info, TrazForm form);

}  // namespace integration
