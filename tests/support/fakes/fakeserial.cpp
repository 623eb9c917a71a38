/*
 * Input passes through two stages: poll() moves the scripted bytes now due into taken_, and
 * readByte() takes from there, so newly due bytes stay unseen until a poll. Output lands in
 * written at once, while delivered catches up at a flush. Carrier state is worked out from the
 * fake clock on each query.
 */
#include "support/fakes/fakeserial.h"

#include <cstdio>

namespace tolvo {

FakeHostLink::FakeHostLink(FakeClock& clock) : clock_(clock), input_(clock) {
  // The time is read when the clock asks, so a drop set after construction counts too.
  clock_.addWakeSource([this]() -> std::optional<int64_t> { return carrierLostAt_; });
}

bool FakeHostLink::open() {
  if (!isOpen_ && openable) {
    isOpen_ = true;
    ++opens;
  }
  return isOpen_;
}

void FakeHostLink::poll() {
  ++polls;
  if (onPoll) onPoll();
  while (input_.waiting()) taken_.push_back(input_.take());
}

bool FakeHostLink::readByte(uint8_t& byte) {
  if (taken_.empty()) return false;
  byte = taken_.front();
  taken_.pop_front();
  return true;
}

bool FakeHostLink::write(uint8_t byte) {
  if (room) {
    // With room at 2, two writes succeed and the third returns false, leaving nothing in written.
    if (*room == 0) return false;
    --*room;
  }
  written += static_cast<char>(byte);
  return true;
}

void FakeHostLink::flush() {
  if (delivered.size() == written.size()) return;
  delivered = written;
  ++flushes;
}

void FakeHostLink::writeRaw(std::span<const uint8_t> bytes) {
  flush();
  rawWrites.emplace_back(bytes.begin(), bytes.end());
  written.append(bytes.begin(), bytes.end());
  flush();
}

void FakeHostLink::unread(std::span<const uint8_t> bytes) {
  unreadBytes.append(bytes.begin(), bytes.end());
  // Bytes go back in front, in order: unreading AB before a waiting C reads as A, B, C.
  taken_.insert(taken_.begin(), bytes.begin(), bytes.end());
}

ModemLines FakeHostLink::modemLines() const {
  bool on = carrier_ && (!carrierLostAt_ || clock_.monotonicMs() < *carrierLostAt_);
  return ModemLines{on, on, on, false};
}

void RecordingInterrupts::interrupt(uint8_t number, Registers& regs) {
  calls.push_back({number, regs});
  if (answer) answer(regs);
}

std::vector<std::string> RecordingInterrupts::callTexts() const {
  std::vector<std::string> texts;
  for (const Call& c : calls) {
    char text[48];
    std::snprintf(text, sizeof text, "%02X: AH=%02X AL=%02X BX=%04X DX=%04X", c.number,
                  c.regs.ah(), c.regs.al(), c.regs.bx, c.regs.dx);
    texts.emplace_back(text);
  }
  return texts;
}

}  // namespace tolvo
