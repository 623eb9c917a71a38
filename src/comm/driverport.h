// The port layer with its two drivers behind it, as the program uses it.
#pragma once

#include <cstdint>

#include "comm/commport.h"

namespace tolvo {

// Forwards each operation to the FOSSIL or the internal UART driver.
class DriverPort : public CommPort {
 public:
  enum class DriverKind { Fossil, InternalUart };

  void selectFossil() override { driverKind = DriverKind::Fossil; }
  void selectInternal() override { driverKind = DriverKind::InternalUart; }
  void open(uint8_t port) override;
  void setSpeed(uint16_t bitsPerSecond) override;
  void sendChar(uint8_t c) override;
  uint8_t receiveChar() override;
  bool charWaiting() override;
  bool carrier() override;
  void drainOutput() override;
  void close() override;
  bool openOk() const override { return openOk_; }
  void flush() override;

  // Back to the values at program start.
  void resetValues() { *this = DriverPort{}; }

  DriverKind driverKind = DriverKind::InternalUart;
  uint8_t portNumber = 1;
  uint8_t fossilPort = 0;
  uint16_t inBufferSize = 2048;
  uint16_t outBufferSize = 256;

 private:
  bool fossil() const { return driverKind == DriverKind::Fossil; }

  bool openOk_ = false;
};

// The one instance, forwarding to the FOSSIL or the internal UART driver;
// its values last for the whole run.
DriverPort& systemDriverPort();
inline CommPort& systemPort() { return systemDriverPort(); }

// The port layer and the UART driver's port table at their start values,
// every ring given back (no hardware is touched).
void resetSerialState();

}  // namespace tolvo
