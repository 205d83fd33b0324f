// The key-script parser: any text gives either a script whose steps are
// well formed or a message that names a line of the text, never both and
// never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/frontend/headless/headless.h"
#include "platform/frontend/headless/key_script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';

  std::string error;
  const auto script = pc::ParseKeyScript(text, error);
  if (!script) {
    // "line N, "TOKEN": reason", N a line of the text.
    if (!error.starts_with("line ")) std::abort();
    const std::size_t line = std::strtoul(error.c_str() + 5, nullptr, 10);
    if (line < 1 || line > lines) std::abort();
    return 0;
  }
  if (!error.empty()) std::abort();
  int previous_line = 0;
  for (const pc::ScriptStep& step : script->steps) {
    if (step.line < previous_line || step.line < 1 || static_cast<std::size_t>(step.line) > lines) {
      std::abort();
    }
    previous_line = step.line;
    switch (step.kind) {
      case pc::ScriptStep::Kind::kKeys:
        if (step.keys.empty()) std::abort();
        for (const pc::ScriptKey& key : step.keys) {
          if (key.kind == pc::ScriptKey::Kind::kExtended && key.code == 0) std::abort();
        }
        break;
      case pc::ScriptStep::Kind::kSnap:
        if (step.file.empty()) std::abort();
        break;
      case pc::ScriptStep::Kind::kDump:
      case pc::ScriptStep::Kind::kColours:
        if (step.timed || !step.keys.empty()) std::abort();
        break;
    }
  }
  return 0;
}
