/*
 * Opens the node's watch socket and builds the status a viewer gets. openWatch derives the path
 * from the caller's node and the configured directory, then hands watchStatus over as a function,
 * so name and minutes are worked out at each call rather than fixed at opening. A failed opening
 * is only reported, and openWatch returns normally.
 */
#include "door/watch.h"

#include "common/callerrecord.h"
#include "common/doorconfig.h"
#include "door/status.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace tolvo {

std::string watchSocketPath(int node, const std::string& watchDir) {
  std::string name = "tolvo" + std::to_string(node) + ".sock";
  std::string dir = watchDir;
  if (dir.empty()) return name;
  // The added separator follows the directory's own style: "/tmp/w" gets "/", while "C:\W" or a
  // bare "W" gets a backslash.
  if (dir.back() != '/' && dir.back() != '\\') dir += dir.find('/') != std::string::npos ? '/' : '\\';
  return dir + name;
}

WatchStatus watchStatus() {
  const CallerRecord& c = caller();
  std::string name = c.firstName;
  if (!c.lastName.empty()) name += (name.empty() ? "" : " ") + c.lastName;
  return WatchStatus{c.node, name, minutesLeft()};
}

namespace {

// On the local screen and in the log: a sysop with no console must learn
// of it too.
void notWatchable(const std::string& why) {
  std::string line = "Not watchable: " + why;
  localScreen().writeLine(line);
  reportNotice(line);
}

}  // namespace

void openWatch() {
  WatchPoint* watch = platform().watch;
  if (watch == nullptr || !doorConfig().watchOn) return;
  std::string path = watchSocketPath(caller().node, doorConfig().watchDir);
  switch (watch->open(path, watchStatus)) {
    case WatchOpen::Listening: return;
    case WatchOpen::HeldByLiveDoor: notWatchable("a running door answers at " + path); return;
    case WatchOpen::Foreign: notWatchable(watch->whyForeign()); return;
    case WatchOpen::Failed: notWatchable("no socket can be made at " + path); return;
  }
}

}  // namespace tolvo
