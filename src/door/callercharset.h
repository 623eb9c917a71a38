// The caller's character set: code page 437 or UTF-8 as the control file
// sets it, or, with CHARSET AUTO, what the caller's terminal shows when the
// door asks it at start-up.  The local screen is code page 437 whatever the
// caller gets.
#pragma once

#include <string>

#include "platform/line/charset.h"
#include "platform/hostlink.h"

namespace tolvo {

struct CharsetChoice {
  Charset charset = Charset::Cp437;
  std::string reason;  // "as set", "the terminal answered column 2", ...
  // A form feed clears the caller's screen (so also when nobody answered).
  bool formFeedClears = true;
  std::string clearReason;  // "a form feed left the cursor on row 5", ...
};

// Once the caller's line and port are open, before the door sends anything:
// the setting, or AUTO's answer, goes to the line's host link; and how the
// screen is cleared: CLEAR's setting, else AUTO's answer, else a form feed.
void settleCallerCharset();

// Asks the terminal on link (open, its character set not settled) which set
// it shows, waiting up to CharsetProbe::kReplyWaitMs for the reply, and
// tells the link the answer.  The reply never reaches the game; keys typed
// meanwhile are given back to the link for it, in order.  A hang-up or a
// signal during the wait ends the run as at a key read.  Unanswered, the
// link takes a late reply off the input for the rest of the visit.
CharsetChoice askTerminal(HostLink& link);

// The log's line for a caller's charset, once start-up is logged.
void logCallerCharset();
// As Alt-I shows it: "UTF8 (the terminal answered column 2)".
std::string callerCharsetShown();
// The same for the clear screen: "ESC[2J ESC[H (a form feed left the cursor
// on row 5)"; empty for a local run.
std::string callerClearShown();

}  // namespace tolvo
