// The standings screen and the two bulletin files written for the BBS.
#include "common/text.h"
#include "door/output.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

std::string withCommas(int32_t value) {
  std::string s = std::to_string(value);
  for (size_t left = s.size(); left > 3;) {
    left -= 3;
    s.insert(left, ",");
  }
  return s;
}

namespace {

constexpr const char* kBlanks15 = "               ";

void showBest(const char* title, const ScoreRecord& r) {
  doorColor(15);
  doorWriteLn(title);
  doorColor(12);
  doorWrite(kBlanks15 + printable(r.name()));
  doorColor(11);
  doorWrite(" with a score of ");
  doorColor(10);
  doorWrite(std::to_string(r.score));
  doorColor(11);
  doorWrite(" on ");
  doorColor(9);
  doorWriteLn(printable(r.date()));
  doorWriteLn("");
}

void showMonthLine(const ScoreRecord& r) {
  std::string name = printable(r.name());
  doorColor(9);
  doorWrite(kBlanks15 + printable(r.date()));
  doorColor(12);
  doorWrite("  " + name + repeatChar(35 - static_cast<int>(name.size()), ' '));
  doorColor(10);
  doorWriteLn(std::to_string(r.score));
}

std::string bestLine(const ScoreRecord& r, bool ansi) {
  if (!ansi)
    return "          " + printable(r.name()) + " with a score of " + withCommas(r.score) +
           " on " + printable(r.date());
  return "\x1b[31m          " + printable(r.name()) + "\x1b[37m with a score of \x1b[35m" +
         withCommas(r.score) + "\x1b[37m on \x1b[33m" + printable(r.date());
}

std::string monthLine(const ScoreRecord& r, bool ansi) {
  std::string name = printable(r.name());
  std::string pad = repeatChar(35 - static_cast<int>(name.size()), ' ');
  if (!ansi) return "          " + printable(r.date()) + "  " + name + pad + withCommas(r.score);
  return "\x1b[33m          " + printable(r.date()) + "\x1b[31m  " + name + pad + "\x1b[35m" +
         withCommas(r.score);
}

}  // namespace

void showStandings() {
  doorWriteLn("");
  doorClrScr();
  doorWriteLn("");
  std::vector<ScoreRecord> records = readScores();
  showBest("               The AllTime High Score in Tolvo was by:", records[0]);
  showBest("               Last Months High Score in Tolvo was by:", records[1]);
  doorColor(15);
  doorWriteLn("               Current Scores in Tolvo are:");
  doorColor(8);
  doorWriteLn("                  Date         Name                           Score");
  for (size_t i = 2; i < records.size(); ++i) showMonthLine(records[i]);
  doorWriteLn("");
}

std::string bulletinText(const std::vector<ScoreRecord>& records, bool ansi) {
  const char* green = ansi ? "\x1b[32m" : "";
  std::vector<std::string> lines = {
      " ",
      std::string(ansi ? "\x1b[0;1;33m" : "") + "                    Tolvo standings",
      " ",
      std::string(green) + "               The all time top Bingo score is:",
      bestLine(records[0], ansi),
      "",
      std::string(green) + "               Last Months Top Bingo score was:",
      bestLine(records[1], ansi),
      "",
      std::string(green) + "               This months scores are:",
      std::string(ansi ? "\x1b[36m" : "") +
          "          Date:       Name:                              Score:",
  };
  for (size_t i = 2; i < records.size(); ++i) lines.push_back(monthLine(records[i], ansi));
  lines.push_back(ansi ? "\x1b[0m" : "");
  std::string out;
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

// Without ANSBUL no bulletin is written; without ASCBUL only the ANSI one.
void writeBulletins(const std::vector<ScoreRecord>& records) {
  const GameConfig& cfg = gameConfig();
  if (cfg.ansiBulletinPath.empty()) return;
  fileSystem().writeFile(cfg.ansiBulletinPath, bulletinText(records, true));
  if (!cfg.asciiBulletinPath.empty())
    fileSystem().writeFile(cfg.asciiBulletinPath, bulletinText(records, false));
}

}  // namespace tolvo
