#include "convert/commands.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "convert/output_file.h"
#include "convert/png_io.h"
#include "picture/picture_encoder.h"
#include "picture/record_walk.h"

namespace trazconv {

namespace {

using zorivan::AdapterKind;

Outcome Failure(const std::string& input, const std::string& reason) {
  return {false, "", "trazconv: " + input + ": " + reason + "\n"};
}

std::string Hex4(std::uint16_t value) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "%04Xh", value);
  return text;
}

std::string Fixed(double value, int decimals) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8] = {};
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Plural(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the viewer leaves out of a file, as a phrase; empty when nothing.
struct Drops {
  zorivan::RecordWalk walk;
  std::uint64_t beyond_bytes = 0;  // file bytes past those that count
};

Drops DropsOf(const PictureFile& file) {
  Drops drops;
  drops.beyond_bytes = file.length_bytes - file.used.size();
  if (file.compressed && file.type) {
    drops.walk = zorivan::WalkRecords(file.used, zorivan::ScreenBytes(
        *file.type == "cga" ? AdapterKind::kCga
                            : *file.type == "vga" ? AdapterKind::kVga : AdapterKind::kEga));
  }
  return drops;
}

std::string DropsPhrase(const Drops& drops, std::size_t used_bytes) {
  std::vector<std::string> parts;
  if (drops.walk.dropped_runs > 0) {
    parts.push_back(Plural(drops.walk.dropped_runs, "run", "runs") + " past the picture (" +
                    Plural(drops.walk.dropped_run_bytes, "byte", "bytes") + ")");
  }
  if (drops.walk.cut_short) {
    parts.push_back("a cut-short last record (" +
                    Plural(drops.walk.cut_short_bytes, "byte", "bytes") + ")");
  }
  if (drops.beyond_bytes > 0) {
    parts.push_back(Plural(drops.beyond_bytes, "byte", "bytes") + " beyond the " +
                    std::to_string(used_bytes) + " that count");
  }
  std::string phrase;
  for (std::size_t i = 0; i < parts.size(); ++i) phrase += (i == 0 ? "" : ", ") + parts[i];
  return phrase;
}

std::string NoteOfDrops(const std::string& input, const Drops& drops, std::size_t used_bytes) {
  const std::string phrase = DropsPhrase(drops, used_bytes);
  if (phrase.empty()) return "";
  return "trazconv: " + input + ": note: the viewer ignores " + phrase + "\n";
}

AdapterKind StoredKind(const std::string& type) {
  if (type == "cga") return AdapterKind::kCga;
  if (type == "vga") return AdapterKind::kVga;
  return AdapterKind::kEga;  // herc_ega: Hercules and EGA pictures have one size
}

std::string NotAPicture(const PictureFile& file) {
  return "not a picture (TypeWord " + std::to_string(file.type_word) + ", " +
         Hex4(file.type_word) + ")";
}

Outcome Png(const Settings& settings, const std::string& input, const std::string& output) {
  PictureFile file;
  std::string error;
  if (!ReadPictureFile(input, file, error)) return Failure(input, error);
  if (!file.type) return Failure(input, NotAPicture(file));
  const std::optional<AdapterKind> kind = KindOn(*file.type, settings.machine, error);
  if (!kind) return Failure(input, error);
  const Rendered rendered = RenderPicture(DecodePicture(file, *kind), settings.machine);
  std::vector<std::uint8_t> png;
  if (!EncodePng(rendered.frame, rendered.clear, rendered.set, settings.aspect, png, error) ||
      !WriteOutputFile(output, png, settings.force, error)) {
    return Failure(input, error);
  }
  return {true, "", NoteOfDrops(input, DropsOf(file), file.used.size())};
}

std::string SizesThatFit() {
  std::string text;
  for (AdapterKind kind :
       {AdapterKind::kHercules, AdapterKind::kCga, AdapterKind::kEga, AdapterKind::kVga}) {
    const pc::ModeGeometry geometry = pc::GeometryOf(ModeOf(kind));
    text += (text.empty() ? "" : ", ") + std::string(zorivan::KindName(kind)) + " " +
            std::to_string(geometry.width_px) + " x " + std::to_string(geometry.height_px);
  }
  return text;
}

Outcome ToPicture(const Settings& settings, const std::string& input, const std::string& output) {
  const pc::ModeGeometry geometry = pc::GeometryOf(ModeOf(settings.kind));
  BitImage image;
  std::string error;
  switch (ReadPng(input, geometry.width_px, geometry.height_px, image, error)) {
    case ReadStatus::kOk:
      break;
    case ReadStatus::kWrongSize:
      return Failure(input, "the image is " + std::to_string(image.width) + " x " +
                                std::to_string(image.height) + ", a " +
                                zorivan::KindName(settings.kind) + " picture " +
                                std::to_string(geometry.width_px) + " x " +
                                std::to_string(geometry.height_px) + " (sizes that fit: " +
                                SizesThatFit() + ")");
    case ReadStatus::kError:
      return Failure(input, error);
  }
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(zorivan::ScreenBytes(settings.kind)),
                                    0);
  for (int y = 0; y < geometry.height_px; ++y) {
    const std::uint8_t* in = image.set.data() + static_cast<std::size_t>(y) * geometry.width_px;
    std::uint8_t* line = picture.data() + pc::LineOffset(geometry, y);
    for (int x = 0; x < geometry.width_px; ++x) {
      if (in[x]) line[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  const std::uint16_t type_word = settings.kind == AdapterKind::kVga
                                      ? settings.vga_type_word
                                      : static_cast<std::uint16_t>(picture.size());
  // The loader shows a vga picture's first TypeWord bytes only.
  const std::size_t shown = settings.kind == AdapterKind::kVga ? type_word : picture.size();
  if (std::any_of(picture.begin() + static_cast<std::ptrdiff_t>(shown), picture.end(),
                  [](std::uint8_t byte) { return byte != 0; })) {
    return Failure(input, "set pixels at the end of the last line lie beyond the " +
                              std::to_string(shown) +
                              " bytes a picture of this --size shows; use --size 38559");
  }
  std::vector<std::uint8_t> bytes;
  if (settings.command == Command::kCmp) {
    std::optional<std::vector<std::uint8_t>> encoded = zorivan::EncodeCompressed(picture, type_word);
    if (!encoded) return Failure(input, "the picture's last byte cannot be stored compressed");
    bytes = std::move(*encoded);
  } else {
    bytes.assign(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(shown));
  }
  if (!WriteOutputFile(output, bytes, settings.force, error)) return Failure(input, error);
  return {};
}

Outcome Pack(const Settings& settings, const std::string& input, const std::string& output) {
  PictureFile file;
  std::string error;
  if (!ReadPictureFile(input, file, error)) return Failure(input, error);
  if (file.compressed) return Failure(input, "already compressed (its name ends in .cmp)");
  if (!file.type) return Failure(input, NotAPicture(file));
  const AdapterKind kind = StoredKind(*file.type);
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(zorivan::ScreenBytes(kind)), 0);
  std::copy_n(file.used.begin(), std::min(file.used.size(), picture.size()), picture.begin());
  std::optional<std::vector<std::uint8_t>> encoded =
      zorivan::EncodeCompressed(picture, file.type_word);
  if (!encoded) {
    return Failure(input, "its last byte (offset " + std::to_string(picture.size() - 1) +
                              ", off the screen) is set, and the compressed form cannot hold it");
  }
  if (!WriteOutputFile(output, *encoded, settings.force, error)) return Failure(input, error);
  return {true, "", NoteOfDrops(input, DropsOf(file), file.used.size())};
}

Outcome Unpack(const Settings& settings, const std::string& input, const std::string& output) {
  PictureFile file;
  std::string error;
  if (!ReadPictureFile(input, file, error)) return Failure(input, error);
  if (!file.compressed) return Failure(input, "not a compressed file (its name does not end in .cmp)");
  if (!file.type) return Failure(input, NotAPicture(file));
  const Picture picture = DecodePicture(file, StoredKind(*file.type));
  const std::size_t raw_bytes = RawBytes(*file.type, file.type_word);
  const std::vector<std::uint8_t> bytes(picture.bytes.begin(),
                                        picture.bytes.begin() + static_cast<std::ptrdiff_t>(raw_bytes));
  if (!WriteOutputFile(output, bytes, settings.force, error)) return Failure(input, error);
  std::string notes = NoteOfDrops(input, DropsOf(file), file.used.size());
  const auto past = static_cast<std::size_t>(
      std::count_if(picture.bytes.begin() + static_cast<std::ptrdiff_t>(raw_bytes),
                    picture.bytes.end(), [](std::uint8_t byte) { return byte != 0; }));
  if (past > 0) {
    notes += "trazconv: " + input + ": note: " + Plural(past, "set byte", "set bytes") +
             " decoded past the TypeWord's " + std::to_string(raw_bytes) +
             " are not in the raw file (the loader does not show them)\n";
  }
  return {true, "", notes};
}

}  // namespace

std::string OutputExtension(Command command) {
  switch (command) {
    case Command::kInfo:
      return "";
    case Command::kPng:
      return ".png";
    case Command::kPic:
    case Command::kUnpack:
      return ".pic";
    case Command::kCmp:
    case Command::kPack:
      return ".cmp";
  }
  return "";
}

Outcome Info(const std::string& input, bool json) {
  PictureFile file;
  std::string error;
  if (!ReadPictureFile(input, file, error)) return Failure(input, error);
  const std::string form = file.compressed ? "compressed" : "raw";
  const Drops drops = DropsOf(file);
  const std::size_t raw_bytes = file.type ? RawBytes(*file.type, file.type_word) : 0;
  const double ratio = raw_bytes > 0 ? static_cast<double>(file.used.size()) / raw_bytes : 0.0;
  if (json) {
    std::string line = "{\"file\":" + JsonString(input) + ",\"form\":\"" + form +
                       "\",\"type_word\":" + std::to_string(file.type_word) + ",\"kind\":" +
                       (file.type ? JsonString(*file.type) : "null");
    if (file.type) {
      line += ",\"bytes_used\":" + std::to_string(file.used.size());
      if (file.compressed) {
        line += ",\"records\":" + std::to_string(drops.walk.records) +
                ",\"dropped_runs\":" + std::to_string(drops.walk.dropped_runs) +
                ",\"dropped_run_bytes\":" + std::to_string(drops.walk.dropped_run_bytes) +
                ",\"cut_short_record_bytes\":" + std::to_string(drops.walk.cut_short_bytes);
      }
      line += ",\"ignored_bytes\":" + std::to_string(drops.beyond_bytes) +
              ",\"ratio\":" + Fixed(ratio, 4);
    }
    return {true, line + "}\n", ""};
  }
  std::string line = input + ": " + form + ", TypeWord " + std::to_string(file.type_word) + " (" +
                     Hex4(file.type_word) + "), ";
  if (!file.type) return {true, line + "not a picture\n", ""};
  line += *file.type + ", " + Plural(file.used.size(), "byte", "bytes") + " used";
  if (file.compressed) line += ", " + Plural(drops.walk.records, "record", "records");
  const std::string phrase = DropsPhrase(drops, file.used.size());
  if (file.compressed || !phrase.empty()) {
    line += phrase.empty() ? ", nothing dropped" : ", dropped: " + phrase;
  }
  return {true, line + ", ratio " + Fixed(ratio, 2) + "\n", ""};
}

Outcome RunOne(const Settings& settings, const std::string& input, const std::string& output) {
  switch (settings.command) {
    case Command::kInfo:
      return Info(input, settings.json);
    case Command::kPng:
      return Png(settings, input, output);
    case Command::kPic:
    case Command::kCmp:
      return ToPicture(settings, input, output);
    case Command::kPack:
      return Pack(settings, input, output);
    case Command::kUnpack:
      return Unpack(settings, input, output);
  }
  return {};
}

}  // namespace trazconv
