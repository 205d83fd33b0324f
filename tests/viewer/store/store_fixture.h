// Test support for the picture store: a viewer on a given adapter with its
// load buffer, picture files written on the C: drive, and what the screen
// shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/viewer_fixture.h"
#include "viewer/store/picture_store.h"

namespace zorivan::testing {

using Bytes = std::vector<std::uint8_t>;

class StoreTest : public ViewerTest {
 protected:
  // A fresh viewer on a `screen_type` machine, load buffer allocated as at
  // start-up.
  Viewer& StartOn(const std::string& screen_type, std::size_t heap_bytes = pc::DefaultHeapBytes()) {
    Viewer& viewer = Start("", {}, heap_bytes);
    viewer.screen_type = screen_type;
    AllocateLoadBuffer(viewer);
    return viewer;
  }

  void WriteBytes(const std::string& relative, const Bytes& bytes) {
    WriteFile(relative, std::string(bytes.begin(), bytes.end()));
  }

  // `size` bytes that are never zero and differ from their neighbours, so
  // that a shifted or partial copy shows.
  static Bytes Pattern(std::size_t size, std::uint8_t seed = 0) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<std::uint8_t>(1 + (i * 7 + seed) % 251);
    }
    return bytes;
  }

  // A compressed file: the TypeWord, least significant byte first, then the
  // record bytes as given.
  static Bytes Compressed(std::uint16_t type_word, const Bytes& records = {}) {
    Bytes bytes = {static_cast<std::uint8_t>(type_word & 0xFF),
                   static_cast<std::uint8_t>(type_word >> 8)};
    bytes.insert(bytes.end(), records.begin(), records.end());
    return bytes;
  }

  std::span<std::uint8_t> Video(std::uint16_t segment) {
    return machine_->adapter.Segment(segment);
  }

  // How many screen rows read exactly `text`.
  int RowsReading(const std::string& text) const {
    int rows = 0;
    for (int row = 1; row <= pc::kTextRows; ++row) rows += Row(row) == text ? 1 : 0;
    return rows;
  }
};

}  // namespace zorivan::testing
