/*
 * Qt image plugin for TRAZ pictures. TrazImagePlugin decides whether it can read from the format
 * name or, for a nameless device, from the contents. create then makes a TrazImageHandler for the
 * chosen form. The handler's read pulls the whole file from the device, decodes it with
 * DecodeTrazImage and copies the rows into a QImage.
 */
#include "integration/qt/traz_image_plugin.h"

#include <QIODevice>
#include <QImage>
#include <cstring>
#include <optional>
#include <span>

#include "integration/config/machine_config.h"

namespace integration {

namespace {

// Case-insensitive, so "PIC" and "Cmp" are accepted too.
std::optional<TrazForm> FormOf(const QByteArray& format) {
  const QByteArray lower = format.toLower();
  if (lower == "pic") return TrazForm::kRaw;
  if (lower == "cmp") return TrazForm::kCompressed;
  return std::nullopt;
}

}  // namespace

// Checks only that a device is set; whether its bytes are a picture is found out in read.
bool TrazImageHandler::canRead() const { return device() != nullptr; }

bool TrazImageHandler::read(QImage* image) {
  if (device() == nullptr || image == nullptr) return false;
  const std::size_t longest = LongestFileBytes(form_);
  // One byte more than the longest picture tells a longer file at once.
  const QByteArray data = device()->read(static_cast<qint64>(longest) + 1);
  if (static_cast<std::size_t>(data.size()) > longest) {
    qWarning("TRAZ picture: longer than any %s picture (at most %zu bytes)",
             form_ == TrazForm::kRaw ? "raw" : "compressed", longest);
    return false;
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                            static_cast<std::size_t>(data.size()));
  TrazImage decoded;
  std::string error;
  if (!DecodeTrazImage(bytes, form_, ConfiguredMachine(ConfigPlaces::FromEnvironment()), decoded,
                       error)) {
    qWarning("TRAZ picture: %s", error.c_str());
    return false;
  }
  // A null QImage means the allocation failed.
  QImage result(decoded.width, decoded.height, QImage::Format_RGB888);
  if (result.isNull()) return false;
  const std::size_t row_bytes = static_cast<std::size_t>(decoded.width) * 3;
  for (int y = 0; y < decoded.height; ++y) {
    std::memcpy(result.scanLine(y), decoded.rgb.data() + static_cast<std::size_t>(y) * row_bytes,
                row_bytes);
  }
  *image = std::move(result);
  return true;
}

QImageIOPlugin::Capabilities TrazImagePlugin::capabilities(QIODevice* device,
                                                           const QByteArray& format) const {
  if (FormOf(format)) return Capabilities(CanRead);
  // No format (a program that reads from a buffer): a whole compressed
  // picture is known by its contents, a raw one never.
  if (format.isEmpty() && device != nullptr && device->isReadable()) {
    // peek leaves the device's position unchanged, so a handler that reads later starts from the
    // first byte.
    const QByteArray head = device->peek(static_cast<qint64>(kLongestCompressedBytes) + 1);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(head.constData()), static_cast<std::size_t>(head.size()));
    if (LooksLikeCompressedPicture(bytes)) return Capabilities(CanRead);
  }
  return Capabilities();
}

QImageIOHandler* TrazImagePlugin::create(QIODevice* device, const QByteArray& format) const {
  std::optional<TrazForm> form = FormOf(format);
  // A nameless device is only ever given the compressed form, since a raw picture is never
  // recognised by its contents.
  if (!form && format.isEmpty() && capabilities(device, format) & CanRead) {
    form = TrazForm::kCompressed;
  }
  if (!form) return nullptr;
  auto* handler = new TrazImageHandler(*form);
  handler->setDevice(device);
  handler->setFormat(*form == TrazForm::kRaw ? "pic" : "cmp");
  return handler;
}

}  // namespace integration
