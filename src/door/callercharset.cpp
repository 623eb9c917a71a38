#include "door/callercharset.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "door/input.h"
#include "door/runtime.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace tolvo {

namespace {

// Keys typed during the wait are kept for the game up to this, as a receive
// buffer keeps them; past it the rest are dropped.
constexpr size_t kKeptMax = 2048;
// A sysop's key waiting to be read ends every wait for input at once, so
// while one waits the door naps this long instead.
constexpr int kNapMs = 50;

std::span<const uint8_t> bytesOf(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

bool stopFor(const HostLink& link) {
  return process().peekSignal() != StopRequest::None || !link.modemLines().dcd;
}

// While the terminal is asked nothing may touch the port: its driver would
// take the reply off the link for the game.  So the pauses' stop check looks
// at the link itself until the door's own is back.
class ProbeStopCheck {
 public:
  explicit ProbeStopCheck(const HostLink& link) {
    waiter().setStopCheck([&link] { return stopFor(link); });
  }
  ~ProbeStopCheck() { waiter().setStopCheck(doorStopPending); }
  ProbeStopCheck(const ProbeStopCheck&) = delete;
  ProbeStopCheck& operator=(const ProbeStopCheck&) = delete;
};

void keep(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& kept) {
  size_t room = kKeptMax - kept.size();
  kept.insert(kept.end(), bytes.begin(), bytes.begin() + std::min(room, bytes.size()));
}

// Everything the link has taken in, through the probe.
void takeInput(HostLink& link, CharsetProbe& probe, std::vector<uint8_t>& kept) {
  uint8_t chunk[256];
  std::vector<uint8_t> passOn;
  for (;;) {
    size_t n = 0;
    while (n < sizeof chunk && link.readByte(chunk[n])) ++n;
    if (n == 0) return;
    passOn.clear();
    probe.feed(std::span<const uint8_t>(chunk, n), passOn);
    keep(passOn, kept);
  }
}

// Until the reply has come, the time is up or the run is to end.
void awaitReply(HostLink& link, CharsetProbe& probe, std::vector<uint8_t>& kept) {
  Clock& clock = systemClock();
  const int64_t deadline = clock.monotonicMs() + CharsetProbe::kReplyWaitMs;
  for (;;) {
    link.poll();
    takeInput(link, probe, kept);
    int64_t left = deadline - clock.monotonicMs();
    if (probe.result() || left <= 0 || stopFor(link)) return;
    if (localKeyboard().keyWaiting())
      waiter().delay(static_cast<int>(std::min<int64_t>(left, kNapMs)));
    else
      waiter().waitForInput(static_cast<int>(left));
  }
}

std::string noAnswer() {
  return "no answer in " + std::to_string(CharsetProbe::kReplyWaitMs / 1000) + "." +
         std::to_string(CharsetProbe::kReplyWaitMs % 1000 / 100) + " s";
}

std::string reasonFor(const CharsetProbe& probe) {
  if (std::optional<int> column = probe.answeredColumn())
    return "the terminal answered column " + std::to_string(*column);
  return noAnswer();
}

std::string clearReasonFor(const CharsetProbe& probe) {
  if (std::optional<int> row = probe.answeredRow())
    return "a form feed left the cursor on row " + std::to_string(*row);
  return noAnswer();
}

}  // namespace

CharsetChoice askTerminal(HostLink& link) {
  CharsetProbe probe;
  std::vector<uint8_t> kept;
  {
    ProbeStopCheck check(link);
    link.writeRaw(bytesOf(CharsetProbe::question()));
    awaitReply(link, probe, kept);
    std::vector<uint8_t> held;
    probe.flush(held);
    keep(held, kept);
    link.writeRaw(bytesOf(CharsetProbe::erase()));
  }
  CharsetChoice choice{probe.decide(), reasonFor(probe), probe.formFeedClears().value_or(true),
                       clearReasonFor(probe)};
  link.useCharset(choice.charset);
  if (!probe.result()) link.dropLateReplies();
  link.unread(kept);
  doorCheckStop();
  return choice;
}

void settleCallerCharset() {
  DoorRuntime& rt = runtime();
  const DoorConfig& cfg = doorConfig();
  CharsetSetting setting = cfg.charset;
  rt.charset = setting == CharsetSetting::Utf8 ? Charset::Utf8 : Charset::Cp437;
  rt.charsetReason = "as set";
  rt.ansiClear = cfg.clear == ClearSetting::Ansi;
  rt.clearReason = "as set";
  HostLink* link = hostLink(caller().comPort);
  if (setting != CharsetSetting::Auto || caller().local || !link || !link->isOpen()) return;
  CharsetChoice choice = askTerminal(*link);
  rt.charset = choice.charset;
  rt.charsetReason = choice.reason;
  if (cfg.clear) return;  // CLEAR says how, whatever the terminal does
  rt.ansiClear = !choice.formFeedClears;
  rt.clearReason = choice.clearReason;
}

void logCallerCharset() {
  if (caller().local) return;
  logEvent("charset: " + callerCharsetShown());
  // Said when it is not the plain default: CLEAR given, or AUTO's answer.
  if (runtime().ansiClear || doorConfig().clear || doorConfig().charset == CharsetSetting::Auto)
    logEvent("clear screen: " + callerClearShown());
}

std::string callerClearShown() {
  if (caller().local) return "";
  const DoorRuntime& rt = runtime();
  return std::string(rt.ansiClear ? "ESC[2J ESC[H" : "form feed") + " (" + rt.clearReason + ")";
}

std::string callerCharsetShown() {
  if (caller().local) return "CP437 (local)";
  const DoorRuntime& rt = runtime();
  return std::string(charsetName(rt.charset)) + " (" + rt.charsetReason + ")";
}

}  // namespace tolvo
