// The sysop's keys from the terminal, decoded into PC keys.  A sequence cut
// off at the end of a read waits kSequenceWaitMs for its rest; a lone ESC is
// 27 once that time has passed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/pc/keydecoder.h"

namespace tolvo {

class LinuxKeyboard : public Keyboard {
 public:
  static constexpr int kSequenceWaitMs = 10;
  // Key bytes kept unread at most; more typed meanwhile are dropped.
  static constexpr size_t kMaxWaiting = 512;

  // fd -1: no keyboard, no key ever waits.
  explicit LinuxKeyboard(int fd = -1) : fd_(fd) {}
  // Keys come from fd from now on.
  void setFd(int fd) { fd_ = fd; }

  bool keyWaiting() override;
  uint8_t readKey() override;
  KeySource lastKeySource() const override { return lastSource_; }
  // The console's decoder, and the watcher's through onTextEntry.
  void setTextEntry(bool on) override;
  void onTextEntry(std::function<void(bool)> hook) { textEntryHook_ = std::move(hook); }

  // PC keys decoded elsewhere (a watcher's), queued behind those waiting; an
  // extended key's two bytes come in one call.  Dropped when the queue is full.
  void addKeys(std::string_view keys, KeySource source);

  // The descriptor to wait on, -1 when there is none (or it hung up).
  int fd() const { return fd_; }
  bool hasKeys() const { return next_ < keys_.size(); }
  // Reads what has arrived, without waiting.
  void pump();
  // What a wait's poll found on the descriptor: it is read only when
  // readable, and counts as looked at either way.
  void seen(bool readable);
  // A key check between waits looks at the descriptor at most this often.
  static constexpr int kLookIntervalMs = 10;
  // When a cut-off sequence waits: the time left until it is given up.
  std::optional<int> msUntilExpiry() const;

 private:
  void expireIfLate();
  // The console's keys just decoded onto keys_ get their source.
  void markConsoleKeys() { sources_.resize(keys_.size(), static_cast<char>(KeySource::Console)); }
  void compact();

  int fd_;
  KeyDecoder decoder_;
  std::string keys_;
  std::string sources_;  // a KeySource for each byte of keys_
  size_t next_ = 0;
  KeySource lastSource_ = KeySource::Console;
  int64_t lastArrivalMs_ = 0;
  int64_t lookedAtMs_ = -kLookIntervalMs;
  std::function<void(bool)> textEntryHook_;
};

}  // namespace tolvo
