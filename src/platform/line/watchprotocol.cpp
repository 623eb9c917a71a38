/*
 * Builds and takes apart what a door and its viewer say to each other, on strings alone, with no
 * socket of its own. WatchLineReader collects the door's first line for parseGreeting, which reads
 * what greetingLine wrote. In the other direction LeaveKeys sifts the typed keys, keyFrame and
 * sizeFrame pack bytes, and WatchFrameReader unpacks them into calls on a sink. The readers and
 * LeaveKeys keep their state between calls, so each object serves one stream, fed in order.
 */
#include "platform/line/watchprotocol.h"

#include <algorithm>
#include <charconv>

namespace tolvo {

namespace {

constexpr std::string_view kMagic = "TOLVO1";

struct AnswerWord {
  WatchAnswer answer;
  std::string_view word;
};
constexpr AnswerWord kAnswerWords[] = {
    {WatchAnswer::Watch, "WATCH"}, {WatchAnswer::Busy, "BUSY"}, {WatchAnswer::Deny, "DENY"}};

std::string_view wordOf(WatchAnswer answer) {
  for (const AnswerWord& w : kAnswerWords)
    if (w.answer == answer) return w.word;
  return "DENY";
}

// The next space-separated word of line, taken off its front.
std::string_view takeWord(std::string_view& line) {
  // With no space left, find gives npos and min turns it into the whole rest. Two spaces in a row
  // give an empty word, which wholeNumber refuses.
  size_t end = std::min(line.find(' '), line.size());
  std::string_view word = line.substr(0, end);
  line.remove_prefix(std::min(end + 1, line.size()));
  return word;
}

std::optional<int> wholeNumber(std::string_view word) {
  int value = 0;
  auto [end, err] = std::from_chars(word.data(), word.data() + word.size(), value);
  // from_chars stops at the first character that does not fit, so 12x is caught by end, and a
  // number too big for int by err. A leading minus is accepted.
  if (err != std::errc() || end != word.data() + word.size() || word.empty()) return std::nullopt;
  return value;
}

}  // namespace

std::string greetingLine(const WatchGreeting& g) {
  std::string line = std::string(kMagic) + " " + std::string(wordOf(g.answer)) + " " +
                     std::to_string(g.node);
  if (g.answer != WatchAnswer::Deny) {
    std::string name = g.caller.substr(0, kMaxCaller);
    // A line feed left in the name would end the greeting early for WatchLineReader.
    for (char& c : name)
      if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) c = ' ';
    line += " " + std::to_string(g.minutesLeft) + " " + name;
  }
  return line + "\r\n";
}

std::optional<WatchGreeting> parseGreeting(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (takeWord(line) != kMagic) return std::nullopt;
  std::string_view answerWord = takeWord(line);
  auto answer = std::find_if(std::begin(kAnswerWords), std::end(kAnswerWords),
                             [&](const AnswerWord& w) { return w.word == answerWord; });
  std::optional<int> node = wholeNumber(takeWord(line));
  if (answer == std::end(kAnswerWords) || !node) return std::nullopt;
  WatchGreeting g{answer->answer, *node, 0, ""};
  if (g.answer == WatchAnswer::Deny) return g;
  std::optional<int> left = wholeNumber(takeWord(line));
  if (!left) return std::nullopt;
  g.minutesLeft = *left;
  // The rest is the name, spaces included, which is why it comes last: TOLVO1 WATCH 2 35 THE SYSOP
  // gives node 2, 35 minutes and THE SYSOP.
  g.caller = std::string(line.substr(0, kMaxCaller));
  return g;
}

std::string refusalLine(const WatchGreeting& g) {
  std::string node = "Node " + std::to_string(g.node);
  switch (g.answer) {
    case WatchAnswer::Watch: return "";
    case WatchAnswer::Busy: return node + " already watched\r\n";
    case WatchAnswer::Deny: return node + " may be watched only by its own user or root\r\n";
  }
  return "";
}

namespace {
std::string frame(char type, std::string_view payload) {
  std::string out;
  out += type;
  // High byte first: a payload of 300 bytes is announced as 1 and 44. The length must fit in 16
  // bits, which both callers ensure.
  out += static_cast<char>(payload.size() >> 8);
  out += static_cast<char>(payload.size() & 0xFF);
  out += payload;
  return out;
}
void appendShort(std::string& out, int value) {
  auto v = static_cast<uint16_t>(std::clamp(value, 0, 0xFFFF));
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}
int shortAt(std::string_view bytes, size_t at) {
  // The casts matter where char is signed: a low byte of 0x80 or more would turn negative and
  // overwrite the high one.
  return (static_cast<uint8_t>(bytes[at]) << 8) | static_cast<uint8_t>(bytes[at + 1]);
}
}  // namespace

std::string keyFrame(std::string_view keyBytes) {
  return frame('K', keyBytes.substr(0, kMaxKeyFrame));
}

std::string sizeFrame(int columns, int rows) {
  std::string payload;
  appendShort(payload, columns);
  appendShort(payload, rows);
  return frame('Z', payload);
}

bool WatchFrameReader::feed(std::string_view bytes, WatchFrameSink& sink) {
  for (size_t i = 0; i < bytes.size() && state_ != State::Broken; ++i) {
    auto b = static_cast<uint8_t>(bytes[i]);
    switch (state_) {
      case State::Type:
        type_ = b;
        state_ = State::LengthHigh;
        break;
      case State::LengthHigh:
        length_ = static_cast<size_t>(b) << 8;
        state_ = State::LengthLow;
        break;
      case State::LengthLow:
        length_ |= b;
        startPayload(sink);
        break;
      case State::Payload: {
        // At least one byte is still due here, because startPayload finishes an empty frame
        // itself. The loop's own ++i accounts for the last byte taken, hence take - 1 below.
        size_t take = std::min(length_ - payload_.size(), bytes.size() - i);
        payload_.append(bytes.substr(i, take));
        i += take - 1;
        if (payload_.size() == length_) finish(sink);
        break;
      }
      case State::Broken: break;
    }
  }
  return !broken();
}

void WatchFrameReader::startPayload(WatchFrameSink& sink) {
  // A size frame must be exactly 4 bytes, since finish reads offsets 0 to 3. Unknown types are
  // bounded too, then read to their end and ignored.
  bool fits = type_ == 'K' ? length_ <= kMaxKeyFrame
              : type_ == 'Z' ? length_ == 4
                             : length_ <= kMaxFrame;
  if (!fits) {
    state_ = State::Broken;
    return;
  }
  payload_.clear();
  state_ = State::Payload;
  if (length_ == 0) finish(sink);
}

void WatchFrameReader::finish(WatchFrameSink& sink) {
  state_ = State::Type;
  // The sink gets a view of payload_, which the next frame overwrites, so it must copy what it
  // wants to keep.
  if (type_ == 'K' && !payload_.empty()) sink.keys(payload_);
  if (type_ == 'Z') sink.size(shortAt(payload_, 0), shortAt(payload_, 2));
}

size_t WatchLineReader::feed(std::string_view bytes) {
  size_t taken = 0;
  // Once the line is complete or too long, further calls take nothing and return 0 until clear is
  // called.
  while (taken < bytes.size() && state_ == State::Reading) {
    char c = bytes[taken++];
    if (c == '\n') {
      if (!line_.empty() && line_.back() == '\r') line_.pop_back();
      state_ = State::Complete;
    } else if (line_.size() >= kMaxGreetingLine) {
      state_ = State::TooLong;
    } else {
      line_ += c;
    }
  }
  return taken;
}

void WatchLineReader::clear() {
  state_ = State::Reading;
  line_.clear();
}

std::string LeaveKeys::feed(std::string_view typed) {
  std::string out;
  for (char c : typed) {
    if (state_ == State::Left) break;
    if (state_ == State::Typing) {
      if (c == kEscape)
        state_ = State::Escaped;
      else
        out += c;
    } else {
      // The state is kept between calls, so Ctrl-] and the key after it may arrive in separate
      // reads.
      state_ = (c == 'q' || c == 'Q') ? State::Left : State::Typing;
      if (state_ == State::Typing) out += c;
    }
  }
  return out;
}

}  // namespace tolvo
