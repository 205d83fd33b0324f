// The Qt image-format plugin of TRAZ pictures (keys "pic" and "cmp", MIME
// types image/x-traz-pic and image/x-traz-cmp): QImageReader reads them with
// the project's decoder and the adapter's render. One source serves Qt 5 and
// Qt 6.
//
// The format (from the file's suffix, or given to QImageReader) says which
// form a picture is. A program that gives neither (reading from a buffer)
// has a whole compressed picture recognised by its contents; a raw picture,
// which has no header, needs its name.
#pragma once

#include <QImageIOHandler>
#include <QImageIOPlugin>

#include "integration/image/traz_image.h"

namespace integration {

class TrazImageHandler : public QImageIOHandler {
 public:
  explicit TrazImageHandler(TrazForm form) : form_(form) {}

  // True when a device is set: the form comes from the format, not the bytes.
  bool canRead() const override;
  // Reads the whole device (refusing at once more than the longest file of
  // the form) and decodes it; false, with nothing read into `image`, when
  // the bytes are no picture.
  bool read(QImage* image) override;

 private:
  TrazForm form_ = TrazForm::kRaw;
};

class TrazImagePlugin : public QImageIOPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "traz.json")

 public:
  // CanRead for the formats "pic" and "cmp" (any case), and for no format
  // when the device holds a whole compressed picture; nothing else.
  Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
  QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override;
};

}  // namespace integration
