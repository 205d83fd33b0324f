// Test support: a terminal port with scripted input on a virtual clock.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "platform/frontend/terminal/terminal_port.h"

namespace pc::terminal::testing {

class FakePort : public TerminalPort {
 public:
  struct Shared {
    std::deque<std::pair<std::uint64_t, std::string>> input;  // bytes arriving at a time
    std::deque<std::pair<std::uint64_t, TerminalSize>> resizes;
    std::uint64_t now_ms = 1000;
    std::string written;
    TerminalSize size{100, 30, 0, 0};
    bool open = false;
    bool closed = false;
    bool hung_up = false;  // input ends once the script is used up
  };

  // Only a reference is kept: the test owns Shared, which must outlive the port, and reads
  // written, size and the flags from it afterwards.
  explicit FakePort(Shared& shared) : s_(shared) {}

  bool Open(std::string_view farewell) override {
    farewell_ = std::string(farewell);
    s_.open = true;
    return true;
  }
  void Close() override {
    // Close without Open, or a second Close, writes nothing, so the farewell appears at most once
    // per Open.
    if (!s_.open) return;
    s_.open = false;
    s_.closed = true;
    s_.written += farewell_;
  }
  std::uint64_t NowMs() override { return s_.now_ms; }
  bool Read(int timeout_ms, std::string& bytes) override {
    std::optional<std::uint64_t> next;
    if (!s_.input.empty()) next = s_.input.front().first;
    // A resize replaces the input time only if strictly earlier; on a tie the check below still
    // delivers the resize first, leaving the input for the next Read.
    if (!s_.resizes.empty() && (!next || s_.resizes.front().first < *next)) next = s_.resizes.front().first;
    // At now 1000 with input due at 1050, Read(100) delivers it and sets now to 1050, while
    // Read(20) only advances now to 1020 and returns true with no bytes.
    if (next && (timeout_ms < 0 || *next <= s_.now_ms + static_cast<std::uint64_t>(timeout_ms))) {
      s_.now_ms = std::max(s_.now_ms, *next);
      if (!s_.resizes.empty() && s_.resizes.front().first == *next) {
        s_.size = s_.resizes.front().second;
        s_.resizes.pop_front();
        resized_ = true;
      } else {
        bytes += s_.input.front().second;
        s_.input.pop_front();
      }
      return true;
    }
    if (timeout_ms < 0) {
      // Nothing more will ever come: a blocking read would hang the test.
      s_.hung_up = true;
      return false;
    }
    s_.now_ms += static_cast<std::uint64_t>(timeout_ms);
    return true;
  }
  void Write(std::string_view bytes) override { s_.written += bytes; }
  TerminalSize Size() override { return s_.size; }
  // Each resize is reported once, since the flag clears as it is read.
  bool TakeResized() override { return std::exchange(resized_, false); }

 private:
  Shared& s_;
  std::string farewell_;
  bool resized_ = false;
};

}  // namespace pc::terminal::testing
