/*
 * Searches a handed-in format table by type or word; the result points into that table.
 */
#include "common/bbstype.h"

namespace tolvo {

const BbsFormat* findBbsFormat(std::span<const BbsFormat> formats, BbsType type) {
  for (const BbsFormat& f : formats)
    if (f.type == type) return &f;
  return nullptr;
}

const BbsFormat* findBbsFormat(std::span<const BbsFormat> formats, std::string_view word) {
  // Null word slots are skipped, since comparing one would dereference null.
  for (const BbsFormat& f : formats)
    for (const char* w : f.words)
      if (w != nullptr && word == w) return &f;
  return nullptr;
}

}  // namespace tolvo
