#include "common/textlines.h"

#include <algorithm>

namespace tolvo {

// Keeps only a view, so the caller's bytes must outlive this object.
TextLines::TextLines(std::string_view data) : data_(data) {
  if (size_t eof = data_.find('\x1a'); eof != std::string_view::npos) data_ = data_.substr(0, eof);
}

bool TextLines::next(std::string& line) {
  line.clear();
  if (pos_ >= data_.size()) return false;
  size_t end = data_.find_first_of("\r\n", pos_);
  if (end == std::string_view::npos) end = data_.size();
  line.assign(data_.substr(pos_, std::min(end - pos_, kMaxLine)));
  // Moves to the real line end, not to the cut, so the excess of a long line never returns as
  // another line.
  pos_ = end;
  if (pos_ < data_.size() && data_[pos_] == '\r') ++pos_;
  if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
  return true;
}

std::string TextLines::nextOrEmpty() {
  std::string line;
  next(line);
  return line;
}

}  // namespace tolvo
