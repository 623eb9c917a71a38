// What the drop-file readers share: the file from the drop directory, its
// lines by position, and the few conversions more than one format uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "common/callerrecord.h"

namespace tolvo {

// A text drop file's reader uses its first few lines: bytes past this bound
// are never read.
inline constexpr size_t kTextDropFileMax = 64 * 1024;

// The file at the drop path, up to maxBytes; when it cannot be read the
// reader's message goes through dropFileError and the run ends.
std::string loadDropFile(std::string_view name, std::string_view failMessage,
                         size_t maxBytes = kTextDropFileMax);

// Lines 1 to count of a text drop file; a line past the end reads as empty.
class DropLines {
 public:
  DropLines(std::string_view data, int count);
  const std::string& operator[](int n) const { return lines_[static_cast<size_t>(n - 1)]; }

 private:
  std::vector<std::string> lines_;
};

// The name fields, each cut to its 30 characters.
void storeNames(CallerRecord& rec, std::string_view first, std::string_view last);
// splitFullName, each part cut to 30, into the caller's names.
void storeFullName(CallerRecord& rec, std::string_view fullName);
// splitFullName with a NUL byte counted as a blank.
void splitNameNulIsBlank(std::string_view text, std::string& first, std::string& last);

// "COM2" style lines: only the fourth character counts; a shorter line is 0.
uint8_t fourthCharNumber(std::string_view line);

inline uint8_t toByte(std::string_view text) { return static_cast<uint8_t>(textToNumber(text)); }
inline uint16_t toWord(std::string_view text) { return static_cast<uint16_t>(textToNumber(text)); }
inline int16_t toSignedWord(std::string_view text) { return static_cast<int16_t>(textToNumber(text)); }
// A rate is kept whole; a negative one is no rate.
inline uint32_t toRate(std::string_view text) {
  int32_t n = textToNumber(text);
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

}  // namespace tolvo
