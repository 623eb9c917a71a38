// The standings screen and the bulletin files written for the BBS: ANSI,
// plain text and a web page.  All are written record by record, without a
// line of text per record; the bulletins reach their files a piece at a time.
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/text.h"
#include "door/output.h"
#include "game/game.h"
#include "platform/pc/cp437.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

using namespace std::string_view_literals;

// The decimal digits of value, with "," before every group of three from
// the right while more than three characters remain to its left: at most
// 15 bytes at out; gives how many.
size_t putWithCommas(char* out, int32_t value) {
  char digits[16];
  size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  size_t g = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) out[g++] = ',';
    out[g++] = digits[i];
  }
  return g;
}

void appendWithCommas(std::string& out, int32_t value) {
  char grouped[16];
  out.append(grouped, putWithCommas(grouped, value));
}

void appendDecimal(std::string& out, int32_t value) {
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Blanks after a name up to the 35 columns of its field.
void appendPadding(std::string& out, std::string_view name) {
  if (name.size() < ScoreRecord::kNameMax) out.append(ScoreRecord::kNameMax - name.size(), ' ');
}

constexpr std::string_view kBlanks15 = "               ";

void showBest(std::string_view title, const ScoreRecord& r) {
  std::string number;
  appendDecimal(number, r.score);
  doorColor(15);
  doorWriteLn(title);
  doorColor(12);
  doorWrite(kBlanks15);
  doorWrite(printable(r.nameView()));
  doorColor(11);
  doorWrite(" with a score of ");
  doorColor(10);
  doorWrite(number);
  doorColor(11);
  doorWrite(" on ");
  doorColor(9);
  doorWriteLn(printable(r.dateView()));
  doorWriteLn("");
}

void showMonthLine(const ScoreRecord& r, std::string& scratch) {
  scratch.assign("  ");
  appendPrintable(scratch, r.nameView());
  appendPadding(scratch, r.nameView());
  doorColor(9);
  doorWrite(kBlanks15);
  doorWrite(printable(r.dateView()));
  doorColor(12);
  doorWrite(scratch);
  doorColor(10);
  scratch.clear();
  appendDecimal(scratch, r.score);
  doorWriteLn(scratch);
}

void appendLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n"sv;
}

void appendBest(std::string& out, const ScoreRecord& r, bool ansi) {
  out += ansi ? "\x1b[31m          "sv : "          "sv;
  appendPrintable(out, r.nameView());
  out += ansi ? "\x1b[37m with a score of \x1b[35m"sv : " with a score of "sv;
  appendWithCommas(out, r.score);
  out += ansi ? "\x1b[37m on \x1b[33m"sv : " on "sv;
  appendPrintable(out, r.dateView());
  out += "\r\n"sv;
}

// One month line put together in place and added to the bulletin at once.
// Its pieces are bounded by the record's fields (at most 81 bytes in all).
class MonthLine {
 public:
  void put(std::string_view s) {
    std::memcpy(line_ + length_, s.data(), s.size());
    length_ += s.size();
  }
  // A name or date from the file: shown as text, never as control.
  void putPrintable(std::string_view s) {
    for (char c : s) line_[length_++] = printableChar(c);
  }
  void blanks(size_t n) {
    std::memset(line_ + length_, ' ', n);
    length_ += n;
  }
  void withCommas(int32_t value) { length_ += putWithCommas(line_ + length_, value); }
  std::string_view text() const { return {line_, length_}; }

 private:
  char line_[128];
  size_t length_ = 0;
};

void appendMonthLine(std::string& out, const ScoreRecord& r, bool ansi) {
  MonthLine line;
  line.put(ansi ? "\x1b[33m          "sv : "          "sv);
  line.putPrintable(r.dateView());
  line.put(ansi ? "\x1b[31m  "sv : "  "sv);
  line.putPrintable(r.nameView());
  line.blanks(ScoreRecord::kNameMax - r.nameView().size());
  if (ansi) line.put("\x1b[35m"sv);
  line.withCommas(r.score);
  line.put("\r\n"sv);
  out += line.text();
}

}  // namespace

std::string withCommas(int32_t value) {
  std::string s;
  appendWithCommas(s, value);
  return s;
}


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
  std::string scratch;
  for (size_t i = 2; i < records.size(); ++i) showMonthLine(records[i], scratch);
  doorWriteLn("");
}

namespace {

constexpr size_t kLineBytes = 80;  // a month line with its colours, rounded up

// The lines above the month's list.
void appendBulletinHead(std::string& out, const std::vector<ScoreRecord>& records, bool ansi) {
  std::string_view green = ansi ? "\x1b[32m" : "";
  appendLine(out, " ");
  out += ansi ? "\x1b[0;1;33m" : "";
  appendLine(out, "                    Tolvo standings");
  appendLine(out, " ");
  out += green;
  appendLine(out, "               The all time top Bingo score is:");
  appendBest(out, records[0], ansi);
  appendLine(out, "");
  out += green;
  appendLine(out, "               Last Months Top Bingo score was:");
  appendBest(out, records[1], ansi);
  appendLine(out, "");
  out += green;
  appendLine(out, "               This months scores are:");
  out += ansi ? "\x1b[36m" : "";
  appendLine(out, "          Date:       Name:                              Score:");
}

void appendBulletinEnd(std::string& out, bool ansi) { appendLine(out, ansi ? "\x1b[0m" : ""); }

}  // namespace

void bulletinInto(std::string& out, const std::vector<ScoreRecord>& records, bool ansi) {
  out.clear();
  out.reserve((records.size() + 12) * kLineBytes);
  appendBulletinHead(out, records, ansi);
  for (size_t i = 2; i < records.size(); ++i) appendMonthLine(out, records[i], ansi);
  appendBulletinEnd(out, ansi);
}

void bulletinPieces(const std::vector<ScoreRecord>& records, bool ansi, const PieceSink& put) {
  std::string piece;
  piece.reserve(kBulletinPiece + 12 * kLineBytes);
  appendBulletinHead(piece, records, ansi);
  for (size_t i = 2; i < records.size(); ++i) {
    appendMonthLine(piece, records[i], ansi);
    if (piece.size() >= kBulletinPiece) {
      put(piece);
      piece.clear();
    }
  }
  appendBulletinEnd(piece, ansi);
  put(piece);
}

std::string bulletinText(const std::vector<ScoreRecord>& records, bool ansi) {
  std::string out;
  bulletinInto(out, records, ansi);
  return out;
}

namespace {

// A name or date from the file as HTML text: its code page 437 glyphs in
// UTF-8, control bytes as blanks (as every bulletin shows them), and the
// characters HTML gives a meaning to as references.
void appendHtmlText(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (char p = printableChar(c)) {
      case '&': out += "&amp;"sv; break;
      case '<': out += "&lt;"sv; break;
      case '>': out += "&gt;"sv; break;
      case '"': out += "&quot;"sv; break;
      case '\'': out += "&#39;"sv; break;
      default: appendUtf8(out, cp437ToUnicode(static_cast<uint8_t>(p)));
    }
  }
}

// One page, its style inside it: no script, nothing fetched, and a width
// that follows the phone's.
constexpr std::string_view kHtmlHead =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>Tolvo standings</title>\n"
    "<style>\n"
    "body { margin: 0 auto; max-width: 42em; padding: 0.5em 1em; background: #000; color: #ccc;\n"
    "  font-family: system-ui, sans-serif; line-height: 1.4; }\n"
    "h1 { color: #ff5; font-size: 1.5em; }\n"
    "h2 { color: #5c5; font-size: 1.1em; margin-bottom: 0.2em; }\n"
    "p { margin-top: 0; }\n"
    ".name { color: #f55; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
    ".score { color: #f5f; text-align: right; }\n"
    ".date { color: #fc5; white-space: nowrap; }\n"
    "table { border-collapse: collapse; width: 100%; }\n"
    "th { color: #5cc; text-align: left; }\n"
    "th, td { padding: 0.15em 0.4em; vertical-align: top; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<h1>Tolvo standings</h1>\n"sv;

void appendHtmlBest(std::string& out, std::string_view heading, const ScoreRecord& r) {
  out += "<h2>"sv;
  out += heading;
  out += "</h2>\n<p><span class=\"name\">"sv;
  appendHtmlText(out, r.nameView());
  out += "</span> with a score of <span class=\"score\">"sv;
  appendWithCommas(out, r.score);
  out += "</span> on <span class=\"date\">"sv;
  appendHtmlText(out, r.dateView());
  out += "</span></p>\n"sv;
}

void appendHtmlRow(std::string& out, const ScoreRecord& r) {
  out += "<tr><td class=\"date\">"sv;
  appendHtmlText(out, r.dateView());
  out += "</td><td class=\"name\">"sv;
  appendHtmlText(out, r.nameView());
  out += "</td><td class=\"score\">"sv;
  appendWithCommas(out, r.score);
  out += "</td></tr>\n"sv;
}

}  // namespace

void htmlBulletinPieces(const std::vector<ScoreRecord>& records, const PieceSink& put) {
  std::string piece;
  piece.reserve(kBulletinPiece + 2 * kLineBytes + kHtmlHead.size());
  piece += kHtmlHead;
  appendHtmlBest(piece, "The all time top Bingo score is:", records[0]);
  appendHtmlBest(piece, "Last Months Top Bingo score was:", records[1]);
  piece += "<h2>This months scores are:</h2>\n"
           "<table>\n<thead><tr><th>Date</th><th>Name</th><th class=\"score\">Score</th></tr></thead>\n"
           "<tbody>\n"sv;
  for (size_t i = 2; i < records.size(); ++i) {
    appendHtmlRow(piece, records[i]);
    if (piece.size() >= kBulletinPiece) {
      put(piece);
      piece.clear();
    }
  }
  piece += "</tbody>\n</table>\n</body>\n</html>\n"sv;
  put(piece);
}

std::string htmlBulletinText(const std::vector<ScoreRecord>& records) {
  std::string out;
  htmlBulletinPieces(records, [&](std::string_view piece) { out += piece; });
  return out;
}

// Without ANSBUL neither text bulletin is written; without ASCBUL only the
// ANSI one; HTMLBUL's page is written whenever it is set.  Each is replaced
// whole, so a kill or a full disk leaves the old one.
void writeBulletins(const std::vector<ScoreRecord>& records) {
  const GameConfig& cfg = gameConfig();
  for (auto [path, ansi] : {std::pair{&cfg.ansiBulletinPath, true}, std::pair{&cfg.asciiBulletinPath, false}}) {
    if (path->empty()) break;
    const bool asAnsi = ansi;  // older clang cannot capture a structured binding
    fileSystem().replaceFileFrom(*path, [&](const PieceSink& put) { bulletinPieces(records, asAnsi, put); });
  }
  if (!cfg.htmlBulletinPath.empty())
    fileSystem().replaceFileFrom(cfg.htmlBulletinPath,
                                 [&](const PieceSink& put) { htmlBulletinPieces(records, put); });
}

}  // namespace tolvo
