/*
 * Converts score record texts to and from length-prefixed byte fields, and holds the run's single
 * state objects, which callers change through the returned references.
 */
#include "game/state.h"

#include <algorithm>

namespace tolvo {

namespace {
template <size_t N>
std::string_view fieldText(uint8_t length, const std::array<char, N>& bytes) {
  // Without the cap, a length byte of 200 in a 10-byte date would give a view past the array.
  return std::string_view(bytes.data(), std::min<size_t>(length, N));
}
template <size_t N>
void setField(uint8_t& length, std::array<char, N>& bytes, std::string_view text) {
  size_t n = std::min(text.size(), N);
  // The text must not view these same bytes, since they are zeroed before the copy.
  bytes.fill(0);
  std::copy_n(text.data(), n, bytes.data());
  length = static_cast<uint8_t>(n);
}
}  // namespace

std::string_view ScoreRecord::nameView() const { return fieldText(nameLength, nameBytes); }
std::string_view ScoreRecord::dateView() const { return fieldText(dateLength, dateBytes); }
void ScoreRecord::setName(std::string_view text) { setField(nameLength, nameBytes, text); }
void ScoreRecord::setDate(std::string_view text) { setField(dateLength, dateBytes, text); }

namespace {
GameState theGame;
GameConfig theGameConfig;
ScoreFile theScoreFile;
}  // namespace

GameState& gameState() { return theGame; }
GameConfig& gameConfig() { return theGameConfig; }
ScoreFile& scoreFile() { return theScoreFile; }

}  // namespace tolvo
