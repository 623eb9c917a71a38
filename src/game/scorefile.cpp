// The score file "tolvo.dat": 51-byte records, little-endian, record 0 the
// all-time best, record 1 last month's best, then this month's callers by
// descending score.  Every change is built in memory and put in place with
// one atomic replacement, so a crash or a full disk leaves the old file or
// the new one, never a mixture.  Every change is made under the month's
// lock, from the file as it is then, so nodes playing at once lose no game.
#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "common/doorconfig.h"
#include "common/text.h"
#include "platform/log.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() == 1 ? "0" + s : s;
}

std::string dateText(const Date& d) {
  return twoDigits(d.month) + "-" + twoDigits(d.day) + "-" + std::to_string(d.year);
}

ScoreRecord newScoreRecord(std::string_view name, std::string_view date) {
  ScoreRecord r;
  r.setName(name);
  r.setDate(date);
  return r;
}

namespace {

char* putInt16(char* at, int16_t v) {
  auto u = static_cast<uint16_t>(v);
  *at++ = static_cast<char>(u & 0xFF);
  *at++ = static_cast<char>(u >> 8);
  return at;
}

int16_t getInt16(const char* b, size_t at) {
  auto lo = static_cast<uint8_t>(b[at]);
  auto hi = static_cast<uint8_t>(b[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(lo | (hi << 8)));
}

void decodeRecord(const char* b, ScoreRecord& r) {
  r.nameLength = static_cast<uint8_t>(b[0]);
  std::copy_n(b + 1, ScoreRecord::kNameMax, r.nameBytes.data());
  r.dateLength = static_cast<uint8_t>(b[36]);
  std::copy_n(b + 37, ScoreRecord::kDateMax, r.dateBytes.data());
  r.turns = getInt16(b, 47);
  r.score = getInt16(b, 49);
}

// Year and month as one count of months; nothing for a date not in the
// MM-DD-YYYY form.
std::optional<int> monthOrdinal(const std::string& date) {
  if (date.size() < 7 || date[2] != '-' || date[5] != '-') return std::nullopt;
  auto digits = [](std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
      if (c < '0' || c > '9') return false;
    return true;
  };
  std::string_view d(date);
  if (!digits(d.substr(0, 2)) || !digits(d.substr(6))) return std::nullopt;
  int month = (d[0] - '0') * 10 + (d[1] - '0');
  if (month < 1 || month > 12) return std::nullopt;
  return textToNumber(d.substr(6)) * 12 + (month - 1);
}

int monthOrdinal(const Date& d) { return d.year * 12 + (d.month - 1); }

// What the roll-over writes in record 1 when nobody played last month, and
// in both head records of a fresh file; a caller's name is upper case.
constexpr std::string_view kNoOneYet = "NoOneYet";

// The month the list is of: that of its earliest readable record; with
// none, the month after last month's best, or the month a NoOneYet there
// was written in (a fresh file, or a roll-over after a month nobody
// played).  Nothing when no date can be read.
std::optional<int> listMonth(const std::vector<ScoreRecord>& records) {
  std::optional<int> earliest;
  for (size_t i = 2; i < records.size(); ++i)
    if (auto m = monthOrdinal(records[i].date()); m && (!earliest || *m < *earliest)) earliest = m;
  if (earliest || records.size() < 2) return earliest;
  auto best = monthOrdinal(records[1].date());
  if (!best) return best;
  return records[1].nameView() == kNoOneYet ? *best : *best + 1;
}

}  // namespace

std::string dateForSave(const std::vector<ScoreRecord>& records, const Date& today) {
  std::optional<int> list = listMonth(records);
  if (!list || monthOrdinal(today) >= *list) return dateText(today);
  return dateText(Date{*list / 12, *list % 12 + 1, 1});
}

std::string encodeScores(const std::vector<ScoreRecord>& records) {
  std::string out;
  encodeScoresInto(out, records);
  return out;
}

namespace {

// The bytes of records[from, to), in place of what out held.
void encodeRange(std::string& out, const std::vector<ScoreRecord>& records, size_t from, size_t to) {
  out.resize((to - from) * ScoreRecord::kSize);
  char* at = out.data();
  for (size_t i = from; i < to; ++i) {
    const ScoreRecord& r = records[i];
    *at++ = static_cast<char>(r.nameLength);
    at = std::copy(r.nameBytes.begin(), r.nameBytes.end(), at);
    *at++ = static_cast<char>(r.dateLength);
    at = std::copy(r.dateBytes.begin(), r.dateBytes.end(), at);
    at = putInt16(at, r.turns);
    at = putInt16(at, r.score);
  }
}

// Whole records decoded as the file's pieces come; the bytes of a record
// cut between two pieces wait for the rest.
class RecordDecoder {
 public:
  explicit RecordDecoder(std::vector<ScoreRecord>& records) : records_(records) {}
  void take(std::string_view piece) {
    total_ += piece.size();
    if (cut_ > 0) {
      size_t n = std::min(piece.size(), ScoreRecord::kSize - cut_);
      std::copy_n(piece.data(), n, partial_.data() + cut_);
      cut_ += n;
      piece.remove_prefix(n);
      if (cut_ < ScoreRecord::kSize) return;
      decodeRecord(partial_.data(), records_.emplace_back());
      cut_ = 0;
    }
    for (; piece.size() >= ScoreRecord::kSize; piece.remove_prefix(ScoreRecord::kSize))
      decodeRecord(piece.data(), records_.emplace_back());
    cut_ = piece.size();
    std::copy_n(piece.data(), cut_, partial_.data());
  }
  size_t total() const { return total_; }
  bool endsWhole() const { return cut_ == 0; }

 private:
  std::vector<ScoreRecord>& records_;
  std::array<char, ScoreRecord::kSize> partial_{};
  size_t cut_ = 0;
  size_t total_ = 0;
};

}  // namespace

void encodeScoresInto(std::string& out, const std::vector<ScoreRecord>& records) {
  encodeRange(out, records, 0, records.size());
}

void encodeScoresTo(const std::vector<ScoreRecord>& records, const PieceSink& put) {
  std::string piece;
  for (size_t from = 0; from < records.size(); from += kRecordsPerPiece) {
    encodeRange(piece, records, from, std::min(records.size(), from + kRecordsPerPiece));
    put(piece);
  }
}

void decodeWholeRecords(std::string_view data, std::vector<ScoreRecord>& records) {
  records.resize(data.size() / ScoreRecord::kSize);
  for (size_t i = 0; i < records.size(); ++i) decodeRecord(data.data() + i * ScoreRecord::kSize, records[i]);
}

bool decodeScores(std::string_view data, std::vector<ScoreRecord>& records) {
  records.clear();
  if (data.size() < 2 * ScoreRecord::kSize || data.size() % ScoreRecord::kSize != 0) return false;
  decodeWholeRecords(data, records);
  return true;
}

// The month is over once a record of this month's list was saved in an
// earlier month (of any year): its top record becomes last month's best and
// the list starts empty.  With no list, a last month's best older than last
// month says nobody played last month, which record 1 then says too.
// Dates that cannot be read never cause a roll-over.
bool rollOverScores(std::vector<ScoreRecord>& records, const Date& today) {
  int thisMonth = today.year * 12 + (today.month - 1);
  if (records.size() > 2) {
    for (size_t i = 2; i < records.size(); ++i) {
      auto saved = monthOrdinal(records[i].date());
      if (saved && *saved < thisMonth) {
        records[1] = records[2];
        records.resize(2);
        return true;
      }
    }
    return false;
  }
  auto best = monthOrdinal(records[1].date());
  if (!best || *best >= thisMonth - 1) return false;
  records[1] = newScoreRecord(kNoOneYet, dateText(today));
  return true;
}

void reorderScores(std::vector<ScoreRecord>& records) {
  for (size_t k = records.size(); k >= 4; --k)
    if (records[k - 1].score > records[k - 2].score) std::swap(records[k - 2], records[k - 1]);
}

void saveInto(std::vector<ScoreRecord>& records, const ScoreRecord& player) {
  if (player.score > records[0].score) records[0] = player;
  bool found = false;
  std::string_view name = player.nameView();
  for (size_t i = 2; i < records.size(); ++i) {
    if (records[i].nameView() == name) {
      records[i] = player;
      found = true;
    }
  }
  if (!found && records.size() < ScoreFile::kMaxRecords) {
    records.reserve(records.size() + 1);  // exactly: a month's list is never doubled
    records.push_back(player);
  }
  reorderScores(records);
}

// Anything under the name but a missing entry counts: a file that cannot be
// read, or a directory, must end the run with its error, never be replaced
// by a fresh file.
bool scoreFileExists() {
  std::string path = scoreFile().path;
  if (path.size() > 1 && path.back() == '\\') path.pop_back();
  int err = 0;
  return fileSystem().tryReadFile(path, &err, 0).has_value() || (err != ENOENT && err != ENOTDIR);
}

namespace {

std::vector<ScoreRecord> freshHeadRecords() {
  std::string date = dateText(systemClock().today());
  return {newScoreRecord(kNoOneYet, date), newScoreRecord(kNoOneYet, date)};
}

// The torn file's bytes, under the first name of path.bad, path.bad.1, ...
// that is free; an earlier copy is never overwritten.
void keepTornFile(const std::string& path, std::string_view data) {
  constexpr int kCopiesMax = 1000;  // past this many kept copies the run ends
  for (int n = 0; n < kCopiesMax; ++n) {
    std::string copy = path + ".bad" + (n ? "." + std::to_string(n) : "");
    if (!fileSystem().createExclusive(copy, data)) continue;
    logEvent("torn score file " + path + " (" + std::to_string(data.size()) + " bytes) kept as " + copy);
    return;
  }
  ioFailure(EEXIST, path + " is torn and " + std::to_string(kCopiesMax) + " torn copies are kept");
}

}  // namespace

// A torn file (cut inside a record, or too short for the two head records)
// must not lock every caller out: its bytes are kept aside and it is
// written back whole at once, with its whole records (fresh head records
// when it lacks them), so that the run goes on and later reads find it
// whole.
// The file is decoded as it is read, so the month is held once, as records;
// only a torn one is read again whole.
std::vector<ScoreRecord> readScores() {
  const std::string& path = scoreFile().path;
  constexpr size_t kMaxBytes = ScoreFile::kMaxRecords * ScoreRecord::kSize;
  auto tooLarge = [&] {
    ioFailure(EFBIG, path + " holds more than " + std::to_string(ScoreFile::kMaxRecords) + " records");
  };
  std::vector<ScoreRecord> records;
  RecordDecoder decoder(records);
  PieceReader reader{
      [&](size_t bytes) { records.reserve(std::min(bytes, kMaxBytes) / ScoreRecord::kSize + 1); },
      [&](std::string_view piece) { decoder.take(piece); }};
  int err = 0;
  if (!fileSystem().tryReadPieces(path, &err, kMaxBytes + 1, reader)) ioFailure(err, describeFile(path, err));
  if (decoder.total() > kMaxBytes) tooLarge();
  if (decoder.endsWhole() && records.size() >= 2) return records;
  // The repair writes: under the lock, from the file as it is then.
  MonthLock lock;
  std::string data = fileSystem().readFile(path, kMaxBytes + 1);
  if (data.size() > kMaxBytes) tooLarge();
  if (decodeScores(data, records)) return records;
  keepTornFile(path, data);
  decodeWholeRecords(data, records);
  if (records.size() < 2) records = freshHeadRecords();
  fileSystem().replaceFile(path, encodeScores(records));
  return records;
}

std::string monthLockFile() { return scoreFile().path + ".lck"; }

MonthLock::MonthLock() {
  int err = 0;
  held_ = fileSystem().tryLockFile(monthLockFile(), true, &err);
  if (!held_ && doorConfig().multiNode)
    ioFailure(err, describeFile(monthLockFile(), err) + ", the month's lock, which MULTINODE needs");
}

MonthLock::~MonthLock() {
  if (held_) fileSystem().unlockFile(monthLockFile());
}

// Nodes starting together make the file and roll the month over once.
void openScoreFile() {
  MonthLock lock;
  Date today = systemClock().today();
  const std::string& path = scoreFile().path;
  if (!scoreFileExists()) fileSystem().replaceFile(path, encodeScores(freshHeadRecords()));
  std::vector<ScoreRecord> records = readScores();
  if (rollOverScores(records, today)) fileSystem().replaceFile(path, encodeScores(records));
}

void loadPlayerRecord() {
  GameState& gs = gameState();
  std::string today = dateText(systemClock().today());
  std::string name = cutTo(gs.playerName, ScoreRecord::kNameMax);
  std::vector<ScoreRecord> records = readScores();
  gs.highScore = records[0].score;
  for (size_t i = 2; i < records.size(); ++i) {
    ScoreRecord& r = records[i];
    if (r.nameView() != name) continue;
    if (r.dateView() == today)
      gs.turnsLeft = r.turns;
    else
      r.turns = gs.turnsLeft;
    gs.score = r.score;
    scoreFile().playerRecord = r;
    return;
  }
  ScoreRecord fresh = newScoreRecord(name, "");
  fresh.turns = gs.turnsLeft;
  scoreFile().playerRecord = fresh;
}

namespace {

// What the month holds for the name now: other nodes may have rolled the
// month over since this visit read it.
int16_t scoreInFile(const std::vector<ScoreRecord>& records, std::string_view name) {
  for (size_t i = 2; i < records.size(); ++i)
    if (records[i].nameView() == name) return records[i].score;
  return 0;
}

}  // namespace

// Under the month's lock: the file as it is now, rolled over first when
// this save comes in a later month than its list (so the game lands in the
// new month), then this caller's record merged in: the points won since it
// was read added to what the month holds for the name, which is nothing
// once the month rolled over.  The bulletins are made from the same month.
void saveScores() {
  GameState& gs = gameState();
  ScoreRecord& player = scoreFile().playerRecord;
  MonthLock lock;
  Date today = systemClock().today();
  std::vector<ScoreRecord> records = readScores();
  rollOverScores(records, today);
  ScoreRecord saved = player;
  saved.setName(cutTo(gs.playerName, ScoreRecord::kNameMax));
  saved.turns = static_cast<int16_t>(gs.turnsLeft - gs.gameNumber);
  int won = gs.score - player.score;
  saved.score = static_cast<int16_t>(std::clamp(scoreInFile(records, saved.nameView()) + won, -32768, 32767));
  saved.setDate(dateForSave(records, today));
  saveInto(records, saved);
  // The month is held once, as records; the file and the bulletins are
  // written from them a piece at a time.
  fileSystem().replaceFileFrom(scoreFile().path,
                               [&](const PieceSink& put) { encodeScoresTo(records, put); });
  gs.scoresSaved = true;
  writeBulletins(records);
  player = saved;
  gs.score = saved.score;
}

}  // namespace tolvo
