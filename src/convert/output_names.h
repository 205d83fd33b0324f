// Output names from a --name template: "{stem}-{ext}.png" names the output
// of plots/e013.cmp "e013-cmp.png".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trazconv {

// What a template's fields stand for, for one input.
struct NameFields {
  std::string stem;        // {stem}: the input's name without its last extension
  std::string ext;         // {ext}: that extension without its dot, as written; may be empty
  std::string kind;        // {kind}: the kind of picture (hercules, cga, ega, vga, herc_ega)
  std::size_t index = 0;   // {index}: the input's place in the batch, from 1
};

// Checks a template: false with `error` set for an unknown field, a brace
// that is not closed or not doubled, a '/', or nothing at all. {index:N}
// pads the index with zeros to N digits (1 to 9); {{ and }} are braces.
bool CheckNameTemplate(std::string_view text, std::string& error);

// Whether a checked template uses {kind}.
bool UsesKind(std::string_view text);

// The name a checked template gives for `fields`.
std::string ExpandNameTemplate(std::string_view text, const NameFields& fields);

}  // namespace trazconv
