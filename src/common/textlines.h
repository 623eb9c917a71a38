// Lines of a DOS text file, as every text reader of the door sees them.
//
// A line ends at CR, at CR LF, or at a lone LF: files edited or written on
// Linux have LF line ends, and reading those as one long line would lose
// every setting.  Ctrl-Z ends the file.  A line longer than 255 bytes is cut
// and the rest of it skipped.  Lines past the end read as empty.
#pragma once

#include <string>
#include <string_view>

namespace tolvo {

class TextLines {
 public:
  static constexpr size_t kMaxLine = 255;

  explicit TextLines(std::string_view data);
  // The next line into line; false at the end of the file.
  bool next(std::string& line);
  // The next line, empty past the end of the file.
  std::string nextOrEmpty();
  bool atEnd() const { return pos_ >= data_.size(); }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace tolvo
