// The game's operations, grouped by the file that holds them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/state.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tolvo {

// mainflow.cpp: one caller's visit; ends through endProgram().
void gameMain();
void gameExitHandler();
[[noreturn]] void gameFatal(const std::string& message);

// nodeargument.cpp
// The node word a first command-line word gives: "1" for /L and /S, the
// word itself in upper case for a node from 1 to 99, nothing for any other.
std::optional<std::string> nodeWord(std::string_view firstWord);
// The node control file a node word names, such as Tolvo1.CTL.
std::string controlFileName(std::string_view node);
// The game's first look at the command line: the node word that names the
// control file.  A word that is no node from 1 to 99 ends the program with
// exit code 4 before anything else starts.
std::string checkNodeArgument();

// gameconfig.cpp
// Applies the game's own keys of a control file's text to config.
void parseGameConfig(std::string_view controlText, GameConfig& config);
void readGameConfig();

// playscreen.cpp
void drawBoard();
void dealCard();
void drawMarker();
void moveMarker();
void redrawBoard();
void pickNewCard();
// Column and row of the called-number board for a number 1 to 75.
int boardColumn(int number);
int boardRow(int number);
char ballLetter(int number);
// The pieces of the play screen that change during a game.
// The statistics left of the card, each a label with its value below it.
enum class Stat : uint8_t { Score, HighScore, GamesLeft, Picked, Marked };
void writeStat(Stat stat, int32_t value);
// Score, high score, games left and numbers marked, in colour 13.
void writeStats();
void writeSoundState();
void writeCalledNumber(int number);
// "BALL PICKED IS:" field: the letter, "-" and the number.
void writeBallPicked(int number);
// The mark on the card cell of column col, row row.
void writeMark(int col, int row);

// balls.cpp
void playBalls();
void drawBall();
void markSpot();
void checkBingo();
void announceBingo();
bool hasBingoLine(const MarkGrid& marked);
int32_t secondsOfDay();
// Whole seconds from start to now on a clock that turns over at midnight.
int32_t secondsSince(int32_t start, int32_t now);
extern const char* const opponentNames[8];
// Points are added but held at the largest value the file can store.
void addScore(int points);

// scorefile.cpp: the pure part works on records, the rest on the file.
std::string twoDigits(int n);
std::string dateText(const Date& d);
ScoreRecord newScoreRecord(std::string_view name, std::string_view date);
std::string encodeScores(const std::vector<ScoreRecord>& records);
// The file's bytes, in place of what out held.
void encodeScoresInto(std::string& out, const std::vector<ScoreRecord>& records);
// The file's bytes handed to put a piece of kRecordsPerPiece records at a time.
void encodeScoresTo(const std::vector<ScoreRecord>& records, const PieceSink& put);
inline constexpr size_t kRecordsPerPiece = 256;
// False when the data is too short for the two head records or ends inside
// a record.
bool decodeScores(std::string_view data, std::vector<ScoreRecord>& records);
// Every whole record of the data, however few; a piece of one at the end is
// left out.
void decodeWholeRecords(std::string_view data, std::vector<ScoreRecord>& records);
// The month's roll-over applied to the records; true when it changed them.
// It only ever goes forward: a list of a later month than today's stays.
bool rollOverScores(std::vector<ScoreRecord>& records, const Date& today);
// The date a save puts on the caller's record: today's, or the first day of
// the list's month when today is earlier (a clock stepped back, or another
// machine's ahead of this one's), so that a record is never dated before
// the list it joins and never makes a later roll-over drop the month.
std::string dateForSave(const std::vector<ScoreRecord>& records, const Date& today);
void saveInto(std::vector<ScoreRecord>& records, const ScoreRecord& player);
void reorderScores(std::vector<ScoreRecord>& records);
bool scoreFileExists();
// The file that locks the month (tolvo.dat.lck beside tolvo.dat).
std::string monthLockFile();
// The month's lock, held for the life of the object: while it is held the
// score file is read, changed and written back with the bulletins, so that
// the saves of nodes playing at once queue, each starting from the month as
// the one before it left it.  Taken again inside, it is only counted.
// Where the file system gives no locks, a node without MULTINODE goes on
// without it, as it always did (the in-use flag keeps such nodes one at a
// time); a MULTINODE node ends with the error.
class MonthLock {
 public:
  MonthLock();
  ~MonthLock();
  MonthLock(const MonthLock&) = delete;
  MonthLock& operator=(const MonthLock&) = delete;

 private:
  bool held_;
};
// The file's records, decoded as it is read, with room for one more.
std::vector<ScoreRecord> readScores();
void openScoreFile();
void loadPlayerRecord();
void saveScores();

// standings.cpp
std::string withCommas(int32_t value);
std::string bulletinText(const std::vector<ScoreRecord>& records, bool ansi);
// The bulletin's bytes, in place of what out held (its room is reused).
void bulletinInto(std::string& out, const std::vector<ScoreRecord>& records, bool ansi);
// The same bytes handed to put in pieces of about kBulletinPiece bytes.
void bulletinPieces(const std::vector<ScoreRecord>& records, bool ansi, const PieceSink& put);
inline constexpr size_t kBulletinPiece = 16 * 1024;
// The same standings as one UTF-8 web page (HTMLBUL), whole or in pieces.
std::string htmlBulletinText(const std::vector<ScoreRecord>& records);
void htmlBulletinPieces(const std::vector<ScoreRecord>& records, const PieceSink& put);
void showStandings();
// Each written through the file system a piece at a time.
void writeBulletins(const std::vector<ScoreRecord>& records);

// title.cpp
void showTitle();

}  // namespace tolvo
