// Capability detection from the environment.
#include "platform/frontend/terminal/capabilities.h"

#include <string_view>

namespace pc::terminal {

TerminalOptions OptionsFromEnvironment(const std::function<const char*(const char*)>& get) {
  auto value = [&](const char* name) -> std::string_view {
    const char* text = get(name);
    return text != nullptr ? std::string_view(text) : std::string_view();
  };
  TerminalOptions options;
  const std::string_view colorterm = value("COLORTERM");
  if (colorterm == "truecolor" || colorterm == "24bit") options.colours = ColourMode::kTrueColour;
  options.term = std::string(value("TERM"));
  // The kitty protocol does not pass through a multiplexer; inside one, only
  // the multiplexer's own answer to the sixel query counts.
  const bool multiplexed = !value("TMUX").empty() || options.term.starts_with("screen");
  if (!multiplexed && (options.term == "xterm-kitty" || !value("KITTY_WINDOW_ID").empty())) {
    options.protocol = PictureProtocol::kKitty;
    options.ask_for_sixels = false;
  }
  return options;
}

}  // namespace pc::terminal
