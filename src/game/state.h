// The game's state records, one instance each for the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvo {

// Cards and marks are indexed [column][row], 1 to 5; index 0 is unused.
using CardGrid = std::array<std::array<uint8_t, 6>, 6>;
using MarkGrid = std::array<std::array<bool, 6>, 6>;

struct BingoCard {
  CardGrid cardNumbers{};  // 0 in the free centre
};

struct GameState {
  std::string playerName;
  int16_t score = 0;
  int32_t highScore = 0;
  int16_t turnsLeft = 4;
  int16_t gameNumber = 1;
  int16_t numMarked = 0;
  int32_t ballsDrawn = 0;
  int16_t ballsBeforeOpponent = 0;
  int16_t currentBall = 0;
  int16_t markerCol = 1, markerRow = 1;
  bool soundOn = true;
  bool gamePlayed = false;
  bool inUse = false;
  bool bingoFound = false;
  uint8_t lastKey = 0;
  int32_t ballStart = 0;
  std::array<bool, 76> called{};  // numbers 1 to 75
  MarkGrid marked{};
  BingoCard card;

  // Bookkeeping for the exit step: how the run ended and whether this run's
  // games are already in the score file.
  bool normalEnd = false;
  bool scoresSaved = false;
  bool awaitingBegin = false;  // at the begin prompt: the game has not counted yet
  bool flagTaken = false;      // this run holds the in-use flag file
  std::string nameFlag;        // the name's flag file this run holds, if any
  std::string flagHolder;      // when refused: the first line of the flag found
  bool nameElsewhere = false;  // refused because the name plays on another node
  std::string nodeParam;
  std::string ctlFile;
};

struct GameConfig {
  std::string bbsName;
  std::string turnsText = "4";
  std::string ansiBulletinPath;
  std::string asciiBulletinPath;
  std::string htmlBulletinPath;
};

// One 51-byte record of the score file, held as its fields lie on disk: the
// bytes after a text's length are kept as read, so that a record passed
// through unchanged is written back byte for byte.
struct ScoreRecord {
  static constexpr size_t kSize = 51;
  static constexpr size_t kNameMax = 35;
  static constexpr size_t kDateMax = 10;

  uint8_t nameLength = 0;
  std::array<char, kNameMax> nameBytes{};
  uint8_t dateLength = 0;
  std::array<char, kDateMax> dateBytes{};
  int16_t turns = 0;
  int16_t score = 0;

  // A length byte larger than its field counts as the field's size.
  std::string name() const { return std::string(nameView()); }
  std::string date() const { return std::string(dateView()); }
  std::string_view nameView() const;
  std::string_view dateView() const;
  // Cut to the field; the bytes after the text become zero.
  void setName(std::string_view text);
  void setDate(std::string_view text);
};

struct ScoreFile {
  // Records 0 and 1 and this month's callers; a caller who would come after
  // the last of them is not added.
  static constexpr size_t kMaxRecords = 65535;

  std::string path = "tolvo.dat";
  ScoreRecord playerRecord;  // the caller's record in memory
};

// The one instance of each, for the whole run.
GameState& gameState();
GameConfig& gameConfig();
ScoreFile& scoreFile();

}  // namespace tolvo
