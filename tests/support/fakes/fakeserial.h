// Fakes of the serial seams for tests: a host link with scripted bytes in,
// the bytes out recorded and a carrier switch; and a software interrupt
// service that records every call and answers from a script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fakes/fakes.h"
#include "platform/hostlink.h"
#include "platform/pc/softint.h"

namespace tolvo {

class FakeHostLink : public HostLink {
 public:
  explicit FakeHostLink(FakeClock& clock);

  void useLine(const LineSpec& line) override { lines.push_back(line); }
  void useCharset(Charset charset) override { charsets.push_back(charset); }
  void dropLateReplies() override { dropsLateReplies = true; }
  int openError() const override { return isOpen_ || openable ? 0 : failError; }
  bool open() override;
  bool isOpen() const override { return isOpen_; }
  void setSpeed(uint32_t bps) override { speeds.push_back(bps); }
  void poll() override;
  bool pollDue() const override { return due; }
  bool readByte(uint8_t& byte) override;
  bool inputWaiting() const override { return !taken_.empty(); }
  bool write(uint8_t byte) override;
  void flush() override;
  // Taken at once, as written ones are, and kept apart too.
  void writeRaw(std::span<const uint8_t> bytes) override;
  void unread(std::span<const uint8_t> bytes) override;
  void drain() override {
    ++drains;
    flush();
  }
  ModemLines modemLines() const override;

  // The caller sends these bytes, arriving at the given clock time.
  void receive(std::string_view bytes, std::optional<int64_t> atMs = std::nullopt) {
    input_.add(bytes, atMs);
  }
  void setCarrier(bool on) { carrier_ = on; }
  // The carrier drops at this clock time.
  void dropCarrierAt(int64_t atMs) { carrierLostAt_ = atMs; }

  bool openable = true;     // open() succeeds
  int failError = 2;        // openError() when it does not: ENOENT
  std::vector<LineSpec> lines;  // every useLine(), in order
  std::vector<Charset> charsets;  // every useCharset(), in order
  bool dropsLateReplies = false;  // dropLateReplies() was called
  std::vector<std::string> rawWrites;  // every writeRaw(), in order
  std::string unreadBytes;  // every byte given back, in order
  int opens = 0;            // open() calls that found it closed
  // Bytes the link takes before it refuses more; unlimited when unset.
  std::optional<size_t> room;
  std::function<void()> onPoll;  // runs at every poll, before anything else
  bool due = true;               // what pollDue() answers
  std::vector<uint32_t> speeds;
  std::string written;    // every byte taken, in order
  std::string delivered;  // the part of it handed on by flush or drain
  int flushes = 0;        // flushes that handed on at least one byte
  int drains = 0;
  int polls = 0;

 private:
  FakeClock& clock_;
  ScriptedInput input_;
  std::deque<uint8_t> taken_;
  bool isOpen_ = false;
  bool carrier_ = true;
  std::optional<int64_t> carrierLostAt_;
};

class RecordingInterrupts : public SoftwareInterrupts {
 public:
  struct Call {
    uint8_t number;
    Registers regs;  // as the caller passed them
  };
  void interrupt(uint8_t number, Registers& regs) override;

  // Runs after each call is recorded and may change its registers; without
  // it every call comes back unchanged, as with no driver loaded.
  std::function<void(Registers&)> answer;
  std::vector<Call> calls;
  // The calls as "14: AH=03 AL=00 BX=0000 DX=0001", the interrupt's number first.
  std::vector<std::string> callTexts() const;
};

}  // namespace tolvo
