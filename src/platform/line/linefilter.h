// The filters between the door's bytes and the caller's line, at the host
// end.  Listed from the door's side to the line's side: output passes them in
// that order, input in reverse.  So a character-set filter set nearer the
// door than telnet is encoded before the IAC doubling and decoded after the
// telnet commands are out.  Pure: bytes in, bytes out.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/line/charset.h"
#include "platform/line/telnet.h"

namespace tolvo {

class LineFilter {
 public:
  virtual ~LineFilter() = default;
  // Bytes from the line towards the door, appended to out.
  virtual void input(std::span<const uint8_t> in, std::vector<uint8_t>& out) = 0;
  // Bytes from the door towards the line, appended to out.
  virtual void output(std::span<const uint8_t> in, std::vector<uint8_t>& out) = 0;
};

// Telnet commands out of the input, 0xFF doubled in the output.
class TelnetLineFilter : public LineFilter {
 public:
  void input(std::span<const uint8_t> in, std::vector<uint8_t>& out) override {
    telnet_.decode(in, out);
  }
  void output(std::span<const uint8_t> in, std::vector<uint8_t>& out) override {
    TelnetFilter::encode(in, out);
  }

 private:
  TelnetFilter telnet_;
};

// The door's code page 437 out as UTF-8, the caller's UTF-8 in as code page
// 437; a sequence or character cut by the end of a piece waits for the next.
class Utf8LineFilter : public LineFilter {
 public:
  void input(std::span<const uint8_t> in, std::vector<uint8_t>& out) override {
    decoder_.decode(in, out);
  }
  void output(std::span<const uint8_t> in, std::vector<uint8_t>& out) override {
    encoder_.encode(in, out);
  }

 private:
  Utf8Decoder decoder_;
  Utf8Encoder encoder_;
};

// Cursor position reports out of the input: the terminal's answer to the
// charset question when it comes after the door stopped waiting for it.  A
// report is taken only when it is whole within one piece read from the line,
// so no byte is ever held for the next piece: a caller's lone ESC still
// reaches the door at once.
class LateReplyLineFilter : public LineFilter {
 public:
  void input(std::span<const uint8_t> in, std::vector<uint8_t>& out) override {
    reports_.feed(in, out);
    reports_.flush(out);
  }
  void output(std::span<const uint8_t> in, std::vector<uint8_t>& out) override {
    out.insert(out.end(), in.begin(), in.end());
  }

 private:
  CharsetProbe reports_;
};

class FilterChain {
 public:
  bool empty() const { return filters_.empty(); }
  void clear() { filters_.clear(); }
  // Nearest the door / nearest the line, of the filters there so far.
  void addAtDoorEnd(std::unique_ptr<LineFilter> filter);
  void addAtLineEnd(std::unique_ptr<LineFilter> filter);
  // Takes that filter out of the chain, if it is there.
  void remove(const LineFilter* filter);

  // With no filter, out receives in as it is.
  void input(std::span<const uint8_t> in, std::vector<uint8_t>& out);
  void output(std::span<const uint8_t> in, std::vector<uint8_t>& out);

 private:
  std::vector<std::unique_ptr<LineFilter>> filters_;  // door's end first
  std::vector<uint8_t> a_, b_;                        // between two filters
};

}  // namespace tolvo
