#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tolvo {

// The kinds of logon and drop file, by the number the door stores and shows
// (tolvo-inspect's bbsType).  A format added later may go by its number alone
// in its row, BbsType{17}, without a name here.
enum class BbsType : uint8_t {
  Maint = 0,
  Local = 1,
  Sysop = 2,
  Qbbs = 3,
  PcBoard12 = 4,
  Wwiv = 5,
  Unassigned = 6,
  Rbbs = 7,
  Phoenix = 8,
  Wildcat = 9,
  PcBoard14 = 10,
  DoorSys = 11,
  Spitfire = 12,
  TwoAm = 13,
  Ra110 = 14,
  Ra200 = 15,
  Door32 = 16,
};

// A row's reader: one must be named, and it cannot be null, so a row that
// forgets it does not build (rather than reading nothing).
class BbsReader {
 public:
  template <class Function>
  constexpr BbsReader(Function function) : function_(function) {}
  BbsReader(std::nullptr_t) = delete;
  void operator()() const { function_(); }

 private:
  void (*function_)();
};

// Everything the door knows of one kind, in one row.  The table of rows
// lives with the readers (dropfiles/formats.h); the layers below get it
// handed in.
struct BbsFormat {
  BbsType type;
  std::array<const char*, 2> words;  // the control file's BBSTYPE words; none, one or two
  const char* name;                  // the software, on the sysop's information screen
  const char* dropFile;              // the file's name as shown ("x" is the node)
  BbsReader read;                    // fills the caller record: the logon or the file's reader
  bool color1 = false;               // its word also turns COLOR1 on
};

// The row of a type or of a BBSTYPE word (upper case), or nullptr.
const BbsFormat* findBbsFormat(std::span<const BbsFormat> formats, BbsType type);
const BbsFormat* findBbsFormat(std::span<const BbsFormat> formats, std::string_view word);

// The checks a table of rows must pass, for a static_assert beside it: no
// name left null, no word empty, no number twice, no word twice (in one row
// or two: the first row to match would hide the other).
constexpr bool everyRowComplete(std::span<const BbsFormat> formats) {
  for (const BbsFormat& f : formats) {
    if (f.name == nullptr || f.dropFile == nullptr) return false;
    for (const char* word : f.words)
      if (word != nullptr && *word == '\0') return false;
  }
  return true;
}

constexpr bool typesDistinct(std::span<const BbsFormat> formats) {
  for (size_t i = 0; i < formats.size(); ++i)
    for (size_t j = i + 1; j < formats.size(); ++j)
      if (formats[i].type == formats[j].type) return false;
  return true;
}

constexpr bool wordsDistinct(std::span<const BbsFormat> formats) {
  constexpr size_t kPerRow = std::tuple_size_v<decltype(BbsFormat::words)>;
  const size_t count = formats.size() * kPerRow;
  auto word = [&](size_t k) { return formats[k / kPerRow].words[k % kPerRow]; };
  for (size_t k = 0; k < count; ++k)
    for (size_t m = k + 1; word(k) != nullptr && m < count; ++m)
      if (word(m) != nullptr && std::string_view(word(k)) == word(m)) return false;
  return true;
}

}  // namespace tolvo
