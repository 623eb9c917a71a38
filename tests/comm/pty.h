// A pseudo-terminal pair for tests of the real serial device: the door's
// side is the slave, the test plays the caller on the master.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace tolvo {

struct Pty {
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) {
      slaveName = ptsname(master);
      slave = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY);
    }
  }
  ~Pty() {
    closeMaster();
    if (slave >= 0) ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master >= 0 && slave >= 0; }
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  void type(const std::string& bytes) const {
    ssize_t n = ::write(master, bytes.data(), bytes.size());
    (void)n;
  }
  // Waits (at most 5 s, only so that a fault cannot hang the suite) until
  // the door's side has something to read or has hung up.
  void awaitSlave() const {
    pollfd p{slave, POLLIN, 0};
    ::poll(&p, 1, 5000);
  }
  bool masterHasData() const {
    pollfd p{master, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  }
  // What the door sent, up to count bytes (less only after 5 s of nothing).
  std::string readMaster(size_t count) const {
    std::string got;
    while (got.size() < count) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      char buf[4096];
      ssize_t n = ::read(master, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  termios slaveSettings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }

  int master = -1;
  int slave = -1;
  std::string slaveName;
};

}  // namespace tolvo
