// Building drop files for the reader tests and showing records as one line,
// so that a failing case prints every field.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/callerrecord.h"

namespace tolvo {

// The three line ends a drop file may come with; every text case runs with each.
inline const std::vector<std::string> kLineEnds = {"\r\n", "\n", "\r"};

// base with the given lines (numbered from 1) replaced; a line past the end
// of base extends it.  "-" as the count cuts the file after that many lines.
struct TextFile {
  std::vector<std::string> lines;

  TextFile with(std::initializer_list<std::pair<const int, std::string>> changes) const {
    TextFile out = *this;
    for (const auto& [n, text] : changes) {
      if (out.lines.size() < static_cast<size_t>(n)) out.lines.resize(n);
      out.lines[n - 1] = text;
    }
    return out;
  }
  TextFile firstLines(size_t count) const {
    TextFile out = *this;
    out.lines.resize(std::min(count, lines.size()));
    return out;
  }
  std::string bytes(const std::string& end) const {
    std::string out;
    for (const auto& l : lines) out += l + end;
    return out;
  }
};

// A caller record as a reader fills it, its fields in the record's order.
inline CallerRecord rec(std::string first, std::string last, uint16_t security, int16_t time,
                        uint8_t port, uint32_t baud, uint8_t node, bool local, uint8_t graphics,
                        bool ansi = true, int32_t handle = -1, std::string board = "") {
  return {std::move(first), std::move(last), security, time, port, baud, node, local, graphics, ansi,
          handle, std::move(board)};
}

inline std::string describe(const CallerRecord& r) {
  return "first=[" + r.firstName + "] last=[" + r.lastName +
         "] security=" + std::to_string(r.securityLevel) + " time=" + std::to_string(r.timeLeft) +
         " port=" + std::to_string(r.comPort) + " baud=" + std::to_string(r.baudRate) +
         " node=" + std::to_string(r.node) + " local=" + std::to_string(r.local) +
         " graphics=" + std::to_string(r.graphics) + " ansi=" + std::to_string(r.ansi) +
         " handle=" + std::to_string(r.lineHandle) + " board=[" + r.bbsName + "]";
}

}  // namespace tolvo

namespace tolvo {

// What the record holds when a reader starts: the dispatcher has cleared the
// port and the rate; the rest is odd on purpose, so that a field a format
// does not carry shows it was left alone.
inline CallerRecord recordBefore() {
  return CallerRecord{.firstName = "OLD",
                      .lastName = "NAME",
                      .securityLevel = 11,
                      .timeLeft = 22,
                      .comPort = 0,
                      .baudRate = 0,
                      .node = 7,
                      .local = true,
                      .graphics = 9,
                      .ansi = true};
}

}  // namespace tolvo
