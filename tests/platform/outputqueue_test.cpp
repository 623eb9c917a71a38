// The wait for a line's reader to take the door's last bytes, on the ends a
// BBS hands a door: a socket, a pipe, a pseudo-terminal.  The reader is a
// thread that starts reading after a while, or never.
#include "platform/linux/outputqueue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/linux/clock.h"

namespace tolvo {
namespace {

using namespace std::chrono_literals;

// Closes whichever ends were opened, even when a failed ASSERT leaves the test early; -1 marks an
// end not opened yet.
struct Ends {
  int writer = -1, reader = -1;
  ~Ends() {
    for (int fd : {writer, reader})
      if (fd >= 0) close(fd);
  }
};

// Reads everything after a delay, until the other end closes.
std::thread lateReader(int fd, std::chrono::milliseconds after, std::string& got) {
  // The thread appends to the caller's string through a reference, so the string must outlive the
  // thread and may be read only after join.
  return std::thread([fd, after, &got] {
    std::this_thread::sleep_for(after);
    // The writer stays open while the test joins this thread, so a blocking read on the emptied
    // line would never return.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    char buf[4096];
    // Gives up after about 20 reads in a row without data, 5 ms apart, so roughly 100 ms of
    // silence. End of file counts as silence too, and any data starts the count afresh.
    for (int idle = 0; idle < 20; ++idle) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n > 0) {
        got.append(buf, static_cast<size_t>(n));
        idle = 0;
      } else {
        std::this_thread::sleep_for(5ms);
      }
    }
  });
}

TEST(OutputQueue, TheWaitEndsWhenTheReaderHasTakenItAllOrAtTheDeadline) {
  struct Case {
    const char* name;
    bool pipeEnds;  // else a Unix socket pair
  } cases[] = {{"a socket", false}, {"a pipe", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool readerComes : {true, false}) {
      Ends ends;
      int fds[2];
      if (c.pipeEnds) {
        ASSERT_EQ(pipe(fds), 0);
        ends.reader = fds[0];
        ends.writer = fds[1];
      } else {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ends.writer = fds[0];
        ends.reader = fds[1];
      }
      const std::string words = "Sorry, your out of time to play Tolvo, Back to The Board we go!\r\n";
      ASSERT_EQ(write(ends.writer, words.data(), words.size()), static_cast<ssize_t>(words.size()));
      EXPECT_EQ(outputQueueOf(ends.writer), OutputQueue::Counted);
      // A missing count becomes -1, so it fails here just as a count of zero would.
      EXPECT_EQ(untakenBytes(ends.writer).value_or(-1) > 0, true);
      std::string got;
      std::thread reader;
      if (readerComes) reader = lateReader(ends.reader, 100ms, got);
      int64_t start = steadyMs();
      // With a reader the deadline lies far beyond its 100 ms delay, so returning before 1500 ms
      // shows that the emptied queue ended the wait. Without one, only the 400 ms deadline can.
      awaitTaken(ends.writer, start + (readerComes ? 1500 : 400));
      int64_t waited = steadyMs() - start;
      if (readerComes) {
        // The reader's 100 ms may begin slightly before start is taken, hence the 10 ms of slack.
        EXPECT_GE(waited, 90) << "it did not wait for the reader";
        EXPECT_LT(waited, 1500) << "it waited past the reader";
        EXPECT_EQ(untakenBytes(ends.writer), 0);
        reader.join();
        EXPECT_EQ(got, words);
      } else {
        EXPECT_GE(waited, 390) << "no reader: the deadline ends it";
        EXPECT_LT(waited, 1000);
      }
    }
  }
}

// With no count to watch, the wait on a slave is a fixed linger of kPtyLingerMs, cut short by the
// deadline or by the master closing. The three waits take these in turn, and the master must stay
// open through the first two.
TEST(OutputQueue, APseudoTerminalGetsALingerAndAHangUpEndsIt) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(outputQueueOf(slave), OutputQueue::PseudoTerminal);
  EXPECT_FALSE(untakenBytes(slave)) << "what the master has read cannot be seen from the slave";
  ASSERT_EQ(write(slave, "bye", 3), 3);
  int64_t start = steadyMs();
  awaitTaken(slave, start + 2000);
  int64_t waited = steadyMs() - start;
  EXPECT_GE(waited, kPtyLingerMs - 10);
  EXPECT_LT(waited, 1000);
  start = steadyMs();
  awaitTaken(slave, start + 100);
  EXPECT_LT(steadyMs() - start, 200) << "the deadline bounds the linger";
  close(master);
  start = steadyMs();
  awaitTaken(slave, start + 2000);
  EXPECT_LT(steadyMs() - start, 100) << "the BBS closed its end: nobody is left to read";
  close(slave);
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(outputQueueOf(fileno(file)), OutputQueue::None) << "a file has no reader to wait for";
  fclose(file);
}

}  // namespace
}  // namespace tolvo
