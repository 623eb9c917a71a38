// A port for tests and benchmarks: every byte sent is kept, received bytes
// come from a script on the fake clock, and every operation is logged.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "comm/commport.h"
#include "support/fakes/fakes.h"

namespace tolvo {

class RecordingPort : public CommPort {
 public:
  explicit RecordingPort(FakeClock& clock);

  void selectFossil() override { calls.push_back("selectFossil"); }
  void selectInternal() override { calls.push_back("selectInternal"); }
  void open(uint8_t port) override;
  void setSpeed(uint16_t bps) override { calls.push_back("setSpeed " + std::to_string(bps)); }
  void sendChar(uint8_t c) override { sent.push_back(static_cast<char>(c)); }
  uint8_t receiveChar() override { return input_.take(); }
  bool charWaiting() override { return input_.waiting(); }
  bool carrier() override;
  void drainOutput() override { calls.push_back("drainOutput"); }
  void close() override { calls.push_back("close"); }
  bool openOk() const override { return openResult; }

  // The caller types these bytes, arriving at the given time.
  void receive(std::string_view bytes, std::optional<int64_t> atMs = std::nullopt) {
    input_.add(bytes, atMs);
  }
  // The carrier drops at this clock time.
  void dropCarrierAt(int64_t atMs) { carrierLostAt_ = atMs; }
  // Gives the bytes sent so far and forgets them.
  std::string takeSent() { return std::exchange(sent, {}); }

  std::string sent;
  std::vector<std::string> calls;
  bool openResult = true;

 private:
  FakeClock& clock_;
  ScriptedInput input_;
  std::optional<int64_t> carrierLostAt_;
};

}  // namespace tolvo
