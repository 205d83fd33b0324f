// The DOS text-file reader and number parsing: any bytes, read by any
// sequence of string, integer and line steps, end in a value or run-time
// error 106, never a crash; numbers written back parse to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/runtime/runtime.h"
#include "platform/runtime/text_file.h"

namespace {

// Invalid numeric format: the only way a read may end the program.
constexpr int kInvalidNumericFormat = 106;

void CheckNumbers(std::string_view text) {
  if (const auto value = pc::ParseInteger(text)) {
    if (pc::ParseInteger(std::to_string(*value)) != value) std::abort();
  }
  if (const auto value = pc::ParseReal(text)) {
    if (*value != *value) std::abort();  // never NaN
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // First byte: the steps to take, two bits a step; the rest is the file.
  const std::uint8_t steps = data[0];
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckNumbers(bytes);

  pc::TextReader reader(bytes);
  try {
    for (int round = 0; round < 64 && !reader.AtEnd(); ++round) {
      switch ((steps >> (2 * (round % 4))) & 3) {
        case 0:
          if (reader.ReadString(80).size() > 80) std::abort();
          break;
        case 1:
          reader.ReadInteger();
          break;
        case 2:
          reader.SkipLine();
          break;
        case 3: {
          const std::string text = reader.ReadString(255);
          if (text.size() > 255) std::abort();
          CheckNumbers(text);
          break;
        }
      }
    }
  } catch (const pc::ProgramEnd& end) {
    if (!end.is_error || end.exit_code != kInvalidNumericFormat) std::abort();
  }
  return 0;
}
