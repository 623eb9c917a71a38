// One caller's visit from start to farewell, and the game's exit step.
#include <cerrno>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "common/text.h"
#include "common/textlines.h"
#include "config/errors.h"
#include "console/ansi.h"
#include "console/utils.h"
#include "door/input.h"
#include "platform/log.h"
#include "door/output.h"
#include "door/runtime.h"
#include "door/startup.h"
#include "game/game.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

constexpr const char* kFlagFile = "tolvouse.flg";
constexpr const char* kOverrideFile = "here.now";

struct Piece {
  int color;
  std::string_view text;
};

void writePieces(std::initializer_list<Piece> pieces) {
  for (const Piece& p : pieces) {
    doorColor(p.color);
    doorWrite(p.text);
  }
}

bool isKey(uint8_t key, char upper) { return upperChar(static_cast<char>(key)) == upper; }

uint8_t readKeyOf(std::string_view accepted) {
  for (;;) {
    uint8_t key = doorGetKey();
    for (char c : accepted)
      if (key == static_cast<uint8_t>(c)) return key;
  }
}

// Held for the whole run: of nodes starting together exactly one plays, the
// others are refused with the line of the one who plays, and a flag left
// by a door that was killed no longer keeps everyone out.
void takeInUseFlag() {
  GameState& gs = gameState();
  if (fileSystem().exists(kFlagFile, Spelling::AsWritten) && fileExists(fileSystem(), kOverrideFile))
    fileSystem().removeFile(kFlagFile);
  std::string line = gs.playerName + " " + std::to_string(caller().node) + "\r\n";
  FlagResult flag = fileSystem().takeFlag(kFlagFile, line);
  std::string found = TextLines(flag.found).nextOrEmpty();
  if (flag.outcome == FlagOutcome::HeldByAnother) {
    gs.inUse = true;
    gs.flagHolder = found;
    endProgram(0);
  }
  if (flag.outcome == FlagOutcome::TakenOverStale) logEvent("stale in-use flag taken over: " + found);
  gs.flagTaken = true;
}

// A caller's name plays on one node at a time, so a day's turns cannot be
// played twice: one flag file per name (its bytes in hex, so that any name
// makes a plain file name), locked by the node where the name plays for as
// long as it runs and holding that node's line, as the in-use flag does.
std::string nameFlagFile(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string file = "tolvo-";
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    file += kHex[b >> 4];
    file += kHex[b & 0x0F];
  }
  return file + ".flg";
}

// Taken under the month's lock, one taker at a time (a holder gives it up
// under the same lock), so a node refused always finds the holder's line.
// A flag whose holder was killed is no longer locked, and is taken over.
// Where the file system gives no locks, a node without MULTINODE goes on
// without one, as it always did.
void takeNameFlag() {
  GameState& gs = gameState();
  const std::string file = nameFlagFile(cutTo(gs.playerName, ScoreRecord::kNameMax));
  int err = 0;
  {
    MonthLock takers;
    if (fileSystem().tryLockFile(file, false, &err)) {
      std::string stale = TextLines(fileSystem().tryReadFile(file, nullptr, kFlagReadMax).value_or("")).nextOrEmpty();
      if (!stale.empty()) logEvent("stale name flag taken over: " + stale);
      fileSystem().writeFile(file, gs.playerName + " " + std::to_string(caller().node) + "\r\n");
      gs.nameFlag = file;
      return;
    }
    if (err == EWOULDBLOCK)
      gs.flagHolder = TextLines(fileSystem().tryReadFile(file, nullptr, kFlagReadMax).value_or("")).nextOrEmpty();
  }
  if (err == EWOULDBLOCK) {
    gs.inUse = true;
    gs.nameElsewhere = true;
    endProgram(0);
  }
  if (doorConfig().multiNode) ioFailure(err, describeFile(file, err) + ", the flag of a name, which MULTINODE needs");
}

void releaseNameFlag() {
  GameState& gs = gameState();
  if (gs.nameFlag.empty()) return;
  MonthLock takers;
  // Unlocked first: a file system that keeps an open file removed under
  // another name (NFS) then has none to keep.
  fileSystem().unlockFile(gs.nameFlag);
  if (fileSystem().exists(gs.nameFlag)) fileSystem().removeFile(gs.nameFlag);
  gs.nameFlag.clear();
}

void ansiGate() {
  if (caller().graphics >= 3) return;
  doorWriteLn("");
  doorWriteLn("");
  doorWriteLn("    This door REQUIRES ANSi Graphics for proper operation.");
  doorWriteLn("");
  doorWriteLn("");
  doorWriteLn("Press Enter to Continue or Q to Quit: ");
  if (isKey(doorGetKey(), 'Q')) gameFatal("Non-ANSi User Exiting Now");
}

void startPlayingPrompt(bool offerScores) {
  if (offerScores)
    writePieces({{12, "Press "}, {15, "S"}, {12, " to see the current Scores or "}, {15, "ENTER"}});
  else
    writePieces({{12, "Press "}, {15, "ENTER"}});
  writePieces({{12, " to start playing "}, {11, "Tolvo"}});
  doorColors(12, 0);
  doorWrite(": ");
}

void menu() {
  GameState& gs = gameState();
  if (gs.turnsLeft == 0) {
    doorColor(10);
    doorWriteLn("            Sorry, you have used all your turns for today");
    doorColor(12);
    doorWrite("                     Press ENTER to Continue: ");
  } else {
    startPlayingPrompt(true);
  }
  if (isKey(doorGetKey(), 'S')) {
    showStandings();
    loadPlayerRecord();
    startPlayingPrompt(false);
    doorGetKey();
  }
}

void prepareGame() {
  GameState& gs = gameState();
  drawBoard();
  dealCard();
  gs.marked = MarkGrid{};
  gs.numMarked = 0;
  gs.marked[3][3] = true;
  if (gs.score > gs.highScore) gs.highScore = gs.score;
  writeStats();
  writeSoundState();
  gs.bingoFound = false;
  gs.called = {};
  gs.ballsDrawn = 0;
  randomSource().seedFromClock();
  gs.ballsBeforeOpponent = static_cast<int16_t>(18 + randomSource().uniform(0, 19));
}

void beginPrompt() {
  GameState& gs = gameState();
  doorGotoXY(21, 24);
  writePieces({{15, "Q"}, {10, "uit, "}, {15, "P"}, {10, "ickNewCard or "}, {15, "ENTER"},
               {10, " to Begin:"}});
  gs.lastKey = readKeyOf("\rPpQq");
  if (isKey(gs.lastKey, 'P')) pickNewCard();
}

void afterGame() {
  GameState& gs = gameState();
  if (gs.gameNumber < gs.turnsLeft) {
    doorGotoXY(27, 24);
    writePieces({{10, "Play Another Game("}, {15, "Y"}, {10, "/"}, {15, "N"}, {10, ")? "}});
    if (isKey(readKeyOf("YyNn"), 'N')) {
      if (gs.gamePlayed) saveScores();
      gs.gameNumber = gs.turnsLeft;
    }
    return;
  }
  if (gs.gamePlayed) saveScores();
  doorGotoXY(25, 24);
  writePieces({{10, "Press "}, {15, "ENTER"}, {10, " to view Scores:"}});
  doorGetKey();
}

void playGame() {
  GameState& gs = gameState();
  prepareGame();
  gs.awaitingBegin = true;
  beginPrompt();
  gs.markerCol = 1;
  gs.markerRow = 1;
  doorGotoXY(21, 24);
  doorClrEol();
  drawMarker();
  gs.awaitingBegin = false;
  if (isKey(gs.lastKey, 'Q'))
    --gs.gameNumber;  // backed out before the first ball: costs no turn
  else
    playBalls();
  if (gs.ballsDrawn == gs.ballsBeforeOpponent || isKey(gs.lastKey, 'B')) announceBingo();
  afterGame();
}

void playGames() {
  GameState& gs = gameState();
  const int16_t bound = gs.turnsLeft;
  for (gs.gameNumber = 1;; ++gs.gameNumber) {
    playGame();
    if (gs.gameNumber >= bound) break;
  }
}

void endOfRun() {
  GameState& gs = gameState();
  showStandings();
  writePieces({{11, "Press "}, {12, "ENTER"}, {11, " to return to "},
               {12, printable(gameConfig().bbsName)}, {11, ": "}});
  doorGetKey();
  runtime().localAnsi = false;
  gs.normalEnd = true;
  endProgram(0);
}

void farewell(std::string_view lead) {
  writePieces({{12, lead}, {14, runtime().progName}, {12, ", Back to "},
               {13, printable(doorConfig().bbsName)}});
  doorColor(12);
  doorWriteLn(" we go!");
  doorColor(7);
  doorWriteLn(" ");
}

void refusal() {
  const std::string line = printable(gameState().flagHolder);
  size_t cut = line.size() >= 2 ? line.size() - 2 : 0;
  logEvent(gameState().nameElsewhere ? "refused: this caller plays on another node (" + line + ")"
                                     : "refused: the game is in use by another node (" + line + ")");
  writePieces({{12, "Sorry, "}, {14, runtime().progName}, {12, ", is being used by "},
               {15, line.substr(0, cut)}, {12, " on node "}, {15, line.substr(cut)}});
  doorColor(12);
  doorWriteLn(".");
  doorWriteLn("");
  writePieces({{12, "         Back to "}, {13, printable(doorConfig().bbsName)}});
  doorColor(12);
  doorWriteLn(" we go!");
  doorColor(7);
  doorWriteLn(" ");
}

// A run cut short by a lost carrier, a stop request or the time limit
// keeps what was played: the points earned and the turns used, the interrupted game
// included (so hanging up on a bad card wins no fresh turn).
void saveInterruptedRun() {
  GameState& gs = gameState();
  if (!gs.gamePlayed || gs.scoresSaved) return;
  if (gs.awaitingBegin) --gs.gameNumber;
  saveScores();
}

// Only our own flags: after a failure before one was taken, a flag there
// belongs to another node, as does one put in place of ours by here.now.
void releaseInUseFlag() {
  releaseNameFlag();
  if (gameState().flagTaken) fileSystem().releaseFlag(kFlagFile);
}

}  // namespace

void gameFatal(const std::string& message) { endWithError(message); }

void gameExitHandler() {
  GameState& gs = gameState();
  // Whatever ended the run (an I/O error, a signal, a lost caller), nobody
  // is to answer a "<Press ENTER>" in these lines: the pause would hold the
  // end for the caller's whole time and lose its exit code.
  runtime().pauseEnabled = false;
  for (int i = 0; i < 3; ++i) doorWriteLn("");
  if (gs.inUse) {
    refusal();
    doorHoldLastWords(kLastWordsMs);
    return;
  }
  DoorEnd end = gs.normalEnd ? DoorEnd::None : runtime().endReason;
  bool carrierLost = end == DoorEnd::CarrierLost;
  bool timeUp = end == DoorEnd::TimeUp || end == DoorEnd::Idle;
  farewell(carrierLost ? "User dropped carrier "
           : timeUp    ? "Sorry, your out of time to play "
                       : "Normal Termination of ");
  // Saved while the flag still keeps other nodes off the score file; the
  // flag itself goes in the next handler, which runs even when this save
  // ends the program with a file error.  A BBS ends a door with SIGTERM when
  // the caller drops, so every stop request saves as a lost carrier does.
  if (carrierLost || timeUp || end == DoorEnd::Signal) saveInterruptedRun();
  // A BBS that draws its menu the moment the door ends would wipe them:
  // the farewell a moment, the time limit and an error long enough to read.
  // Not for a caller who has gone, nor for a BBS that asked the door to go.
  if (!carrierLost && end != DoorEnd::Signal)
    doorHoldLastWords(timeUp || errorLogged() ? kLastWordsMs : kFarewellMs);
}

void gameMain() {
  // A failed file operation ends the run with its code; the sysop is told
  // which file on the local screen.
  setFatalMessageSink([](const std::string& line) { localScreen().writeLine(line); });
  GameState& gs = gameState();
  gs = GameState{};
  gameConfig().turnsText = "4";
  readGameConfig();
  doorStart(gs.ctlFile);
  // Without BBSNAME the game's lines name the board as the door does (the
  // drop file's name, or the default), never nothing.
  if (gameConfig().bbsName.empty()) gameConfig().bbsName = doorConfig().bbsName;
  // Handlers run newest first: the exit step, then the flags, then the door.
  registerShutdownHandler(releaseInUseFlag);
  registerShutdownHandler(gameExitHandler);
  gs.playerName = caller().firstName + " " + caller().lastName;
  // MULTINODE: every node plays at once, each name on one node at a time.
  // Without it one node plays at a time (the in-use flag), and its name is
  // flagged too, for the MULTINODE nodes of a folder that mixes the two.
  if (!doorConfig().multiNode) takeInUseFlag();
  takeNameFlag();
  doorClrScr();
  ansiGate();
  caller().graphics = 3;
  caller().ansi = true;
  localEmulator().reset();
  runtime().localAnsi = true;
  doorClrScr();
  showTitle();
  // On the line before the score file is opened, which on a new node waits
  // for the disk.
  waiter().flushOutput();
  gs.turnsLeft = static_cast<int16_t>(textToNumber(gameConfig().turnsText));
  openScoreFile();
  loadPlayerRecord();
  menu();
  if (gs.turnsLeft >= 1) playGames();
  endOfRun();
}

}  // namespace tolvo
