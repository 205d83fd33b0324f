/*
 * Runs each trazconv command on one input file and returns the result as an Outcome instead of
 * printing it: text for standard output (info), note or failure lines for standard error, and a
 * bare reason. Png, Pack and Unpack read a picture file, check that it names a picture, convert it
 * and hand the bytes to Write. Write applies dry-run and skip-existing around WriteOutputFile.
 * ToPicture goes the other way, packing a PNG's set pixels into screen lines. DropsOf and
 * DropsPhrase turn what the viewer ignores in a file into the one phrase that info, png, pack and
 * unpack all report.
 */
#include "convert/commands.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "convert/output_file.h"
#include "convert/png_io.h"
#include "picture/picture_encoder.h"
#include "picture/record_walk.h"

namespace trazconv {

namespace {

using zorivan::AdapterKind;

// Four uppercase hex digits and an 'h', e.g. 255 gives "00FFh"; the 8-byte buffer holds the widest
// case "FFFFh" plus its terminator.
std::string Hex4(std::uint16_t value) {
  char text[8] = {};
  std::snprintf(text, sizeof text, "%04Xh", value);
  return text;
}

// The precision comes from the argument through "%.*f", e.g. Fixed(0.5, 2) gives "0.50".
std::string Fixed(double value, int decimals) {
  char text[32] = {};
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The count, then the word that fits it, e.g. 1 gives "1 run" and 0 gives "0 runs".
std::string Plural(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What the viewer leaves out of a file, as a phrase; empty when nothing.
struct Drops {
  // Filled only for a compressed file of known type; otherwise it stays default-constructed.
  zorivan::RecordWalk walk;
  std::uint64_t beyond_bytes = 0;  // file bytes past those that count
};

// beyond_bytes is the file's whole length less the bytes the reader kept in `used`. The walk's
// screen size follows the stored type: "cga", "vga", or EGA for any other name.
Drops DropsOf(const PictureFile& file) {
  Drops drops;
  drops.beyond_bytes = file.length_bytes - file.used.size();
  // Only compressed records are walked; a raw file can only have trailing bytes.
  if (file.compressed && file.type) {
    drops.walk = zorivan::WalkRecords(file.used, zorivan::ScreenBytes(
        *file.type == "cga" ? AdapterKind::kCga
                            : *file.type == "vga" ? AdapterKind::kVga : AdapterKind::kEga));
  }
  return drops;
}

// Joins up to three parts with ", ". For example, 2 dropped runs of 10 bytes plus 5 trailing bytes
// with 100 used gives "2 runs past the picture (10 bytes), 5 bytes beyond the 100 that count". The
// result is empty when no part applies.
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

// Empty when nothing is dropped, so callers can pass the result straight on as notes; otherwise
// one line ending in '\n'.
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

// Writes an output as the settings say; `notes` go with a success.
Outcome Write(const Settings& settings, const std::string& input, const std::string& output,
              std::span<const std::uint8_t> bytes, const std::string& notes) {
  // A dry run reports success with its notes, exactly as a write would, but touches no file.
  if (settings.dry_run) return {true, false, "", notes, ""};
  std::string error;
  // kExists with skip_existing is a success marked skipped, with the notes dropped. Without
  // skip_existing it falls through to Failure, carrying the message WriteOutputFile set.
  switch (WriteOutputFile(output, bytes, settings.output, error)) {
    case WriteStatus::kWritten:
      return {true, false, "", notes, ""};
    case WriteStatus::kExists:
      if (settings.skip_existing) return {true, true, "", "", ""};
      break;
    case WriteStatus::kFailed:
      break;
  }
  return Failure(input, error);
}

// The TypeWord in decimal and in hex, e.g. "not a picture (TypeWord 255, 00FFh)".
std::string NotAPicture(const PictureFile& file) {
  return "not a picture (TypeWord " + std::to_string(file.type_word) + ", " +
         Hex4(file.type_word) + ")";
}

// Read, type check, then KindOn resolves the kind the picture shows on settings.machine, which can
// fail with `error`. Decoding and rendering use that shown kind. The drop note is worked out from
// the stored type through DropsOf.
Outcome Png(const Settings& settings, const std::string& input, const std::string& output) {
  PictureFile file;
  std::string error;
  if (!ReadPictureFile(input, file, error)) return Failure(input, error);
  if (!file.type) return Failure(input, NotAPicture(file));
  const std::optional<AdapterKind> kind = KindOn(*file.type, settings.machine, error);
  if (!kind) return Failure(input, error);
  const Rendered rendered = RenderPicture(DecodePicture(file, *kind), settings.machine);
  std::vector<std::uint8_t> png;
  if (!EncodePng(rendered.frame, rendered.clear, rendered.set, settings.aspect, png, error)) {
    return Failure(input, error);
  }
  return Write(settings, input, output, png, NoteOfDrops(input, DropsOf(file), file.used.size()));
}

// Every kind with its pixel size, joined by commas; used only in ToPicture's wrong-size message.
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
  // The PNG must match this geometry exactly; ReadPng reports any other size as kWrongSize and
  // still fills image.width and image.height.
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
  // Zero-filled at the full screen size, so unset pixels, and any bytes that no line covers, stay
  // 0.
  std::vector<std::uint8_t> picture(static_cast<std::size_t>(zorivan::ScreenBytes(settings.kind)),
                                    0);
  for (int y = 0; y < geometry.height_px; ++y) {
    // image.set holds one byte per pixel, row after row, width_px bytes to a row.
    const std::uint8_t* in = image.set.data() + static_cast<std::size_t>(y) * geometry.width_px;
    // Each line's start comes from pc::LineOffset rather than from y times the line length.
    std::uint8_t* line = picture.data() + pc::LineOffset(geometry, y);
    for (int x = 0; x < geometry.width_px; ++x) {
      // Most significant bit first: x = 0 sets 0x80 in byte 0, and x = 9 sets 0x40 in byte 1.
      if (in[x]) line[x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    }
  }
  // A vga picture takes the configured TypeWord; every other kind stores its screen size in bytes
  // as the TypeWord.
  const std::uint16_t type_word = settings.kind == AdapterKind::kVga
                                      ? settings.vga_type_word
                                      : static_cast<std::uint16_t>(picture.size());
  // The loader shows a vga picture's first TypeWord bytes only.
  const std::size_t shown = settings.kind == AdapterKind::kVga ? type_word : picture.size();
  // For non-vga kinds `shown` is the whole buffer, so the range is empty and this never fails. For
  // vga, set pixels past `shown` would be lost from the output, so they are refused.
  if (std::any_of(picture.begin() + static_cast<std::ptrdiff_t>(shown), picture.end(),
                  [](std::uint8_t byte) { return byte != 0; })) {
    return Failure(input, "set pixels at the end of the last line lie beyond the " +
                              std::to_string(shown) +
                              " bytes a picture of this --size shows; use --size 38559");
  }
  std::vector<std::uint8_t> bytes;
  // cmp compresses the whole screen buffer under type_word, failing when EncodeCompressed gives
  // nothing; pic writes the first `shown` bytes raw.
  if (settings.command == Command::kCmp) {
    std::optional<std::vector<std::uint8_t>> encoded = zorivan::EncodeCompressed(picture, type_word);
    if (!encoded) return Failure(input, "the picture's last byte cannot be stored compressed");
    bytes = std::move(*encoded);
  } else {
    bytes.assign(picture.begin(), picture.begin() + static_cast<std::ptrdiff_t>(shown));
  }
  return Write(settings, input, output, bytes, "");
}

// Takes raw input only. The used bytes go into a zeroed buffer of the stored kind's screen size,
// cut off or zero-padded to fit, and are compressed under the file's own TypeWord.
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
    // The last byte of the screen-sized buffer, i.e. its size less one.
    return Failure(input, "its last byte (offset " + std::to_string(picture.size() - 1) +
                              ", off the screen) is set, and the compressed form cannot hold it");
  }
  return Write(settings, input, output, *encoded,
               NoteOfDrops(input, DropsOf(file), file.used.size()));
}

// Decodes with the stored kind and keeps the first RawBytes(type, TypeWord) bytes. Nonzero decoded
// bytes after that point add a second note line after the drop note.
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
  std::string notes = NoteOfDrops(input, DropsOf(file), file.used.size());
  const auto past = static_cast<std::size_t>(
      std::count_if(picture.bytes.begin() + static_cast<std::ptrdiff_t>(raw_bytes),
                    picture.bytes.end(), [](std::uint8_t byte) { return byte != 0; }));
  if (past > 0) {
    notes += "trazconv: " + input + ": note: " + Plural(past, "set byte", "set bytes") +
             " decoded past the TypeWord's " + std::to_string(raw_bytes) +
             " are not in the raw file (the loader does not show them)\n";
  }
  return Write(settings, input, output, bytes, notes);
}

}  // namespace

// ok is false. err is the whole line "trazconv: <input>: <reason>\n", and reason stays bare for
// JSON output.
Outcome Failure(const std::string& input, const std::string& reason) {
  return {false, false, "", "trazconv: " + input + ": " + reason + "\n", reason};
}

// Lead bytes 0x80 to 0xC1 and 0xF5 to 0xFF are rejected outright, and each continuation byte must
// be 10xxxxxx. The decoded value must also be in range: "\xE0\x80\x80" decodes to 0, below 0x800,
// so it fails. An empty string is true.
bool IsUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails.
    if (text.size() - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    // Overlong forms, UTF-16 surrogates and code points past U+10FFFF.
    const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    // A UTF-8 sequence as long as its lead byte says, if it is well formed;
    // else the one byte, shown as U+FFFD.
    const auto lead = static_cast<unsigned char>(text[i]);
    // A stray continuation byte (0x80 to 0xBF) gets length 1 here and so becomes U+FFFD below.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > 1 && (text.size() - i < length || !IsUtf8(text.substr(i, length)))) length = 1;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (length == 1 && byte >= 0x80) {
      out += "\\ufffd";
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8] = {};
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

std::string JsonFileFields(const std::string& path) {
  std::string fields = "\"file\":" + JsonString(path);
  if (IsUtf8(path)) return fields;
  // The name as it is, for a reader that must find the file again.
  fields += ",\"file_bytes\":[";
  for (std::size_t i = 0; i < path.size(); ++i) {
    fields += (i == 0 ? "" : ",") + std::to_string(static_cast<unsigned char>(path[i]));
  }
  return fields + "]";
}

std::string JsonError(const std::string& path, const std::string& reason) {
  return "{" + JsonFileFields(path) + ",\"error\":" + JsonString(reason) + "}\n";
}

// pic and cmp never open the input, since it is a PNG, and take the kind from settings. png and
// sheet read the file and resolve the kind shown on settings.machine. pack, unpack and info report
// the stored type string as it is.
bool InputKind(const Settings& settings, const std::string& input, std::string& kind,
               std::string& error) {
  if (settings.command == Command::kPic || settings.command == Command::kCmp) {
    kind = zorivan::KindName(settings.kind);
    return true;
  }
  PictureFile file;
  if (!ReadPictureFile(input, file, error)) return false;
  if (!file.type) {
    error = NotAPicture(file);
    return false;
  }
  if (settings.command == Command::kPng || settings.command == Command::kSheet) {
    const std::optional<AdapterKind> shown = KindOn(*file.type, settings.machine, error);
    if (!shown) return false;
    kind = zorivan::KindName(*shown);
    return true;
  }
  kind = *file.type;
  return true;
}

std::string OutputExtension(Command command) {
  switch (command) {
    case Command::kInfo:
      return "";
    case Command::kPng:
    case Command::kSheet:
      return ".png";
    case Command::kPic:
    case Command::kUnpack:
      return ".pic";
    case Command::kCmp:
    case Command::kPack:
      return ".cmp";
  }
  // Reached only by a value outside the enum's cases.
  return "";
}

// ratio is the used bytes over RawBytes, e.g. 1000 over 4000 gives 0.25, printed "0.2500" in JSON
// and "0.25" as text. It is 0 when the file is no picture. JSON gives sizes only for a picture,
// and record counts only when it is compressed.
Outcome Info(const std::string& input, bool json) {
  PictureFile file;
  std::string error;
  if (!ReadPictureFile(input, file, error)) return Failure(input, error);
  const std::string form = file.compressed ? "compressed" : "raw";
  const Drops drops = DropsOf(file);
  const std::size_t raw_bytes = file.type ? RawBytes(*file.type, file.type_word) : 0;
  const double ratio = raw_bytes > 0 ? static_cast<double>(file.used.size()) / raw_bytes : 0.0;
  if (json) {
    std::string line = "{" + JsonFileFields(input) + ",\"form\":\"" + form +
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
    return {true, false, line + "}\n", "", ""};
  }
  std::string line = input + ": " + form + ", TypeWord " + std::to_string(file.type_word) + " (" +
                     Hex4(file.type_word) + "), ";
  if (!file.type) return {true, false, line + "not a picture\n", "", ""};
  line += *file.type + ", " + Plural(file.used.size(), "byte", "bytes") + " used";
  if (file.compressed) line += ", " + Plural(drops.walk.records, "record", "records");
  const std::string phrase = DropsPhrase(drops, file.used.size());
  // A compressed file always says "nothing dropped" or lists what was dropped; a raw file mentions
  // drops only when there are trailing bytes.
  if (file.compressed || !phrase.empty()) {
    line += phrase.empty() ? ", nothing dropped" : ", dropped: " + phrase;
  }
  return {true, false, line + ", ratio " + Fixed(ratio, 2) + "\n", "", ""};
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
    case Command::kSheet:
      break;  // a sheet is made of all its inputs at once
  }
  // A sheet gets a default Outcome: ok, with no output and no message.
  return {};
}

}  // namespace trazconv
