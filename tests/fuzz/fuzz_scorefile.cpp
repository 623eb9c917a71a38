// The score file's pure part on any bytes: decoding, encoding, the month's
// roll-over, saving a player into it, the reordering and the bulletins.
// Input: a day (one byte), the player's 51-byte record, then the file.
// Beyond the sanitizers: a file that decodes encodes back byte for byte;
// every record saved is the player's or an old one byte for byte, the two
// head records where they belong; the reordering only moves records; and a
// bulletin holds no control byte but its own line ends and colours.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "game/game.h"

namespace tolvo {
namespace {

using fuzz::check;

std::string bytesOf(const ScoreRecord& r) { return encodeScores({r}); }

std::vector<std::string> bytesOf(const std::vector<ScoreRecord>& records) {
  std::vector<std::string> out;
  for (const ScoreRecord& r : records) out.push_back(bytesOf(r));
  return out;
}

void checkRollOver(const std::vector<ScoreRecord>& records, const Date& today) {
  std::vector<ScoreRecord> after = records;
  bool changed = rollOverScores(after, today);
  check(bytesOf(after[0]) == bytesOf(records[0]), "the all-time best survives the roll-over");
  if (!changed) {
    check(encodeScores(after) == encodeScores(records), "no roll-over changes nothing");
  } else if (records.size() > 2) {
    check(after.size() == 2 && bytesOf(after[1]) == bytesOf(records[2]),
          "the month's top becomes last month's best");
  } else {
    check(after.size() == 2 && after[1].name() == "NoOneYet", "nobody played last month");
  }
}

void checkSave(const std::vector<ScoreRecord>& records, const ScoreRecord& player) {
  std::vector<ScoreRecord> after = records;
  saveInto(after, player);
  check(after.size() == records.size() || after.size() == records.size() + 1,
        "at most one record more");
  std::vector<std::string> old = bytesOf(records);
  const std::string mine = bytesOf(player);
  for (const std::string& r : bytesOf(after))
    check(r == mine || std::find(old.begin(), old.end(), r) != old.end(),
          "every record saved is the player's or an old one");
  check(bytesOf(after[1]) == old[1], "last month's best stays");
  const std::string& best = bytesOf(after[0]);
  check(best == (player.score > records[0].score ? mine : old[0]), "the all-time best");
  bool present = false;
  for (size_t i = 2; i < after.size(); ++i) present = present || bytesOf(after[i]) == mine;
  check(present, "the player is in the month's list");
}

void checkReorder(const std::vector<ScoreRecord>& records) {
  std::vector<ScoreRecord> after = records;
  reorderScores(after);
  std::vector<std::string> a = bytesOf(records), b = bytesOf(after);
  check(a[0] == b[0] && a[1] == b[1], "the head records stay");
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  check(a == b, "reordering only moves records");
}

// Line ends and, in the ANSI one, ESC [ digits and semicolons m: the
// bulletin's own colours.  Nothing else below 0x20, and no DEL.
void checkBulletin(const std::vector<ScoreRecord>& records, bool ansi) {
  std::string text = bulletinText(records, ansi);
  size_t lines = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b == '\r') {
      check(i + 1 < text.size() && text[i + 1] == '\n', "CR only before LF");
      ++lines;
      ++i;
    } else if (b == 0x1b) {
      check(ansi, "no ESC in the plain bulletin");
      size_t j = i + 1;
      check(j < text.size() && text[j] == '[', "ESC starts a colour");
      for (++j; j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';'); ++j) {
      }
      check(j < text.size() && text[j] == 'm', "a colour ends in m");
      i = j;
    } else {
      check(b >= 0x20 && b != 0x7f, "no control byte in a bulletin");
    }
  }
  check(lines == 12 + (records.size() - 2), "a line per record and the head lines");
}

}  // namespace
}  // namespace tolvo

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tolvo;
  fuzz::Input in(data, size);
  uint8_t day = in.byte();
  Date today{2020 + (day >> 4) % 10, 1 + (day & 15) % 12, 15};
  std::string playerBytes(in.take(ScoreRecord::kSize));
  playerBytes.resize(ScoreRecord::kSize, '\0');
  std::vector<ScoreRecord> two;
  check(decodeScores(playerBytes + playerBytes, two), "two whole records decode");
  const ScoreRecord player = two[0];
  std::string file(in.rest());
  std::vector<ScoreRecord> records;
  bool ok = decodeScores(file, records);
  check(ok == (file.size() >= 2 * ScoreRecord::kSize && file.size() % ScoreRecord::kSize == 0),
        "whole records from two on decode");
  if (!ok) return 0;
  check(encodeScores(records) == file, "decode then encode gives the file back");
  checkRollOver(records, today);
  checkSave(records, player);
  checkReorder(records);
  checkBulletin(records, false);
  checkBulletin(records, true);
  return 0;
}
