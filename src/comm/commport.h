// The port layer: the one way the door reaches the caller's serial line.
// The CommPort a ScopedPort installs (the program's DriverPort) forwards
// each operation to the driver chosen at start-up; tests install a
// RecordingPort instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvo {

class CommPort {
 public:
  virtual ~CommPort() = default;
  virtual void selectFossil() = 0;
  virtual void selectInternal() = 0;
  virtual void open(uint8_t port) = 0;  // sets openOk()
  virtual void setSpeed(uint16_t bitsPerSecond) = 0;
  virtual void sendChar(uint8_t c) = 0;  // waits while the transmit buffer is full
  virtual uint8_t receiveChar() = 0;     // 0 when nothing waits
  virtual bool charWaiting() = 0;
  virtual bool carrier() = 0;
  virtual void drainOutput() = 0;
  virtual void close() = 0;
  virtual bool openOk() const = 0;
  // Hands gathered output to the line now; called before every wait.
  virtual void flush() {}
};

// No line at all: bytes dropped, nothing waiting, no carrier.
class NullPort : public CommPort {
 public:
  void selectFossil() override {}
  void selectInternal() override {}
  void open(uint8_t) override {}
  void setSpeed(uint16_t) override {}
  void sendChar(uint8_t) override {}
  uint8_t receiveChar() override { return 0; }
  bool charWaiting() override { return false; }
  bool carrier() override { return false; }
  void drainOutput() override {}
  void close() override {}
  bool openOk() const override { return false; }
};

NullPort& nullPort();

namespace detail {
extern constinit CommPort* installedPort;
}  // namespace detail

// The installed port, or a NullPort when there is none; inline, as it is
// reached for every character sent.
inline CommPort& commPort() {
  CommPort* installed = detail::installedPort;
  return installed ? *installed : nullPort();
}

// Puts port (null: none) behind the port layer for the object's lifetime,
// and the one before it back after.
class ScopedPort {
 public:
  explicit ScopedPort(CommPort* port) : previous_(detail::installedPort) {
    detail::installedPort = port;
  }
  ~ScopedPort() { detail::installedPort = previous_; }
  ScopedPort(const ScopedPort&) = delete;
  ScopedPort& operator=(const ScopedPort&) = delete;

 private:
  CommPort* previous_;
};

inline void commSelectFossil() { commPort().selectFossil(); }
inline void commSelectInternal() { commPort().selectInternal(); }
inline void commOpen(uint8_t port) { commPort().open(port); }
inline void commSetSpeed(uint16_t bps) { commPort().setSpeed(bps); }
inline void commSendChar(uint8_t c) { commPort().sendChar(c); }
inline uint8_t commReceiveChar() { return commPort().receiveChar(); }
inline bool commCharWaiting() { return commPort().charWaiting(); }
inline bool commCarrier() { return commPort().carrier(); }
inline void commDrainOutput() { commPort().drainOutput(); }
inline void commClose() { commPort().close(); }
inline bool openOk() { return commPort().openOk(); }

}  // namespace tolvo
