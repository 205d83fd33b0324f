/*
 * Turns a --name template into output names. Walk scans the template once, sending each literal
 * character and each parsed field to callbacks, and stops at the first fault. CheckNameTemplate
 * uses Walk only for its verdict. UsesKind and ExpandNameTemplate reuse it on templates already
 * checked, so they discard its error. On an unchecked template they act only on the text before
 * the first fault.
 */
#include "convert/output_names.h"

#include <optional>

namespace trazconv {

namespace {

// One field of a template, from the text between its braces.
struct Field {
  enum class Name { kStem, kExt, kKind, kIndex } name = Name::kStem;
  // Zero means no padding.
  int width = 0;  // {index:N}
};

std::optional<Field> ParseField(std::string_view inside) {
  if (inside == "stem") return Field{Field::Name::kStem, 0};
  if (inside == "ext") return Field{Field::Name::kExt, 0};
  if (inside == "kind") return Field{Field::Name::kKind, 0};
  if (inside == "index") return Field{Field::Name::kIndex, 0};
  // Only one digit from 1 to 9 may follow "index:", so "index:3" gives width 3, while "index:0"
  // and "index:10" are unknown fields.
  if (inside.size() == 7 && inside.starts_with("index:") && inside[6] >= '1' && inside[6] <= '9') {
    return Field{Field::Name::kIndex, inside[6] - '0'};
  }
  return std::nullopt;
}

// Walks a template, calling `literal` for text and `field` for fields;
// false with `error` set at the first fault.
template <typename Literal, typename OnField>
bool Walk(std::string_view text, std::string& error, Literal literal, OnField field) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled brace is tested before a lone '}', so "}}" yields one '}' and is not reported as a
    // brace that closes nothing.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      literal(c);
      ++i;
      continue;
    }
    if (c == '}') {
      error = "a '}' that closes nothing (write }} for a brace)";
      return false;
    }
    if (c != '{') {
      literal(c);
      continue;
    }
    // The field ends at the first '}', so "{st{em}" has the inside "st{em" and fails as an unknown
    // field.
    const std::size_t close = text.find('}', i);
    if (close == std::string_view::npos) {
      error = "a '{' that is not closed (write {{ for a brace)";
      return false;
    }
    const std::string_view inside = text.substr(i + 1, close - i - 1);
    const std::optional<Field> parsed = ParseField(inside);
    if (!parsed) {
      error = "unknown field {" + std::string(inside) +
              "} (the fields are {stem}, {ext}, {kind}, {index}, {index:N})";
      return false;
    }
    field(*parsed);
    // The loop's ++i then steps past the closing brace.
    i = close;
  }
  return true;
}

}  // namespace

bool CheckNameTemplate(std::string_view text, std::string& error) {
  if (text.empty()) {
    error = "an empty name";
    return false;
  }
  if (text.find('/') != std::string_view::npos) {
    error = "a name, not a path: it has a '/' (-o names the directory)";
    return false;
  }
  return Walk(text, error, [](char) {}, [](const Field&) {});
}

bool UsesKind(std::string_view text) {
  bool uses = false;
  std::string error;
  Walk(text, error, [](char) {},
       [&](const Field& field) { uses = uses || field.name == Field::Name::kKind; });
  return uses;
}

std::string ExpandNameTemplate(std::string_view text, const NameFields& fields) {
  std::string name;
  std::string error;
  Walk(text, error, [&](char c) { name += c; },
       [&](const Field& field) {
         switch (field.name) {
           case Field::Name::kStem:
             name += fields.stem;
             break;
           case Field::Name::kExt:
             name += fields.ext;
             break;
           case Field::Name::kKind:
             name += fields.kind;
             break;
           case Field::Name::kIndex: {
             const std::string digits = std::to_string(fields.index);
             // Padding only widens: index 7 with width 3 gives "007", while 1234 with width 3
             // stays "1234".
             if (static_cast<int>(digits.size()) < field.width) {
               name.append(static_cast<std::size_t>(field.width) - digits.size(), '0');
             }
             name += digits;
             break;
           }
         }
       });
  return name;
}

}  // namespace trazconv
