#include "comm/driverport.h"

#include "comm/fossil.h"
#include "comm/uart.h"
#include "platform/hostlink.h"
#include "platform/platform.h"

namespace tolvo {

void resetSerialState() {
  uartReset();
  systemDriverPort().resetValues();
}

void DriverPort::open(uint8_t port) {
  portNumber = port;
  fossilPort = static_cast<uint8_t>(port - 1);
  if (fossil()) {
    fossilDeinit(fossilPort);
    openOk_ = fossilInit(fossilPort);
  } else {
    uartCloseAll();
    openOk_ = uartOpen(portNumber, inBufferSize, outBufferSize);
  }
}

void DriverPort::setSpeed(uint16_t bitsPerSecond) {
  if (fossil()) {
    // The rate call cannot say 14400 or 57600 (they read as 19200): as on a
    // BBS machine, the FOSSIL's port is locked at the door's speed first.
    if (HostLink* link = hostLink(portNumber)) link->lockSpeed(bitsPerSecond);
    fossilSetRate(fossilPort, bitsPerSecond);
  } else {
    uartSetLine(portNumber, bitsPerSecond, 8, 'N', 1);
  }
}

void DriverPort::sendChar(uint8_t c) {
  if (fossil())
    fossilSend(fossilPort, c);
  else
    uartWrite(portNumber, c);
}

uint8_t DriverPort::receiveChar() {
  if (!fossil()) return uartRead(portNumber);
  uint8_t byte = 0;
  fossilReceive(fossilPort, byte);
  return byte;
}

bool DriverPort::charWaiting() {
  // A program that looks for a key may be about to wait for it, or may poll
  // without waiting: either way what it wrote must be on the line by now.
  flush();
  return fossil() ? fossilCharWaiting(fossilPort) : uartCharWaiting(portNumber);
}

bool DriverPort::carrier() {
  return fossil() ? fossilCarrier(fossilPort) : uartCarrier(portNumber);
}

void DriverPort::drainOutput() {
  if (fossil()) {
    fossilFlushOutput(fossilPort);
  } else {
    uartWaitSent(portNumber);
    flush();
    // Sent by the UART is handed to the host end: the line still has to take it.
    if (HostLink* link = hostLink(portNumber)) link->drain();
  }
}

void DriverPort::close() {
  if (fossil())
    fossilDeinit(fossilPort);
  else
    uartCloseAll();
}

void DriverPort::flush() { flushHostLinks(); }

namespace {
DriverPort theDriverPort;
}  // namespace

DriverPort& systemDriverPort() { return theDriverPort; }

}  // namespace tolvo
