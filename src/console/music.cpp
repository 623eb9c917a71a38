// The ANSI music player: notes, octaves, lengths, tempo and articulation,
// played in the foreground on the speaker while the door waits.
//
// A tune comes from whatever the screens carry, so its time is bounded: one
// note (its sound and its rest together) or pause lasts at most 10 seconds,
// and a tune at most 60; the rest of a tune past its 60 seconds is dropped.
// A pause that the waiter cuts short (the run is to end) drops the rest of
// the tune too, and the door acts on the request at its next check.
#include "console/music.h"

#include <algorithm>
#include <array>

#include "common/text.h"

namespace tolvo {

namespace {

// Whole hertz; 25 to 36 are middle C up to its B, rounded to even numbers,
// each octave up doubles and each octave down halves (remainder dropped).
// Entry 0 is silence.
constexpr int kNotes = 85;
constexpr std::array<int, kNotes> noteFreq = [] {
  constexpr int middleOctave[12] = {262, 278, 294, 312, 330, 350, 370, 392, 416, 440, 466, 494};
  std::array<int, kNotes> t{};
  for (int i = 0; i < 12; ++i) t[25 + i] = middleOctave[i];
  for (int i = 37; i < kNotes; ++i) t[i] = 2 * t[i - 12];
  for (int i = 24; i >= 1; --i) t[i] = t[i + 12] / 2;
  return t;
}();
static_assert(noteFreq[84] == 7904 && noteFreq[13] == 131 && noteFreq[12] == 123 && noteFreq[1] == 65);

// Semitones above C of the letters A to G.
constexpr int semitone[7] = {9, 11, 0, 2, 4, 5, 7};
constexpr int kSilentHz = 18;  // the speaker cannot make these; the time still passes
constexpr int64_t kNoteMaxMs = 10'000;
constexpr int64_t kTuneMaxMs = 60'000;

struct Timing {
  int64_t sound = 0, rest = 0;
};

class Tune {
 public:
  Tune(std::string_view text, MusicSettings& m, Speaker& speaker, Waiter& waiter)
      : text_(text), m_(m), speaker_(speaker), waiter_(waiter) {}
  void play();

 private:
  bool more() const { return pos_ < text_.size() && !over_; }
  char peek() const { return more() ? text_[pos_] : '\0'; }
  bool take(char c) {
    if (!more() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  uint16_t readNumber();
  // The full length of a note of length 1/n: (4 / n) beats.
  Fraction full(int64_t n) const { return {4 * m_.beatMs.num, n * m_.beatMs.den}; }
  Fraction defaultFull() const {
    return {4 * m_.noteLength.num * m_.beatMs.num, m_.noteLength.den * m_.beatMs.den};
  }
  Timing timing(Fraction full) const;
  void note(char letter);
  void numberedNote(uint16_t n);
  void articulation(char c);
  void wait(int64_t ms);
  void sound(int hz, int64_t soundMs, int64_t restMs);

  std::string_view text_;
  MusicSettings& m_;
  Speaker& speaker_;
  Waiter& waiter_;
  size_t pos_ = 0;
  int64_t msLeft_ = kTuneMaxMs;
  bool over_ = false;  // the tune's time is used up, or a pause was cut short
};

void Tune::wait(int64_t ms) {
  if (ms <= 0) return;
  bool pastTheEnd = ms > msLeft_;
  ms = std::min(ms, msLeft_);
  msLeft_ -= ms;
  if ((ms > 0 && !waiter_.delay(static_cast<int>(ms))) || pastTheEnd) over_ = true;
}

void Tune::sound(int hz, int64_t soundMs, int64_t restMs) {
  soundMs = std::min(soundMs, kNoteMaxMs);
  restMs = std::min(restMs, kNoteMaxMs - soundMs);
  if (msLeft_ == 0 && soundMs + restMs > 0) {
    over_ = true;  // the tune's time is up before this note
    return;
  }
  if (hz > kSilentHz)
    speaker_.tone(hz);
  else
    speaker_.off();
  wait(soundMs);
  if (restMs > 0 && !over_) {
    speaker_.off();
    wait(restMs);
  }
}

uint16_t Tune::readNumber() {
  uint16_t n = 0;  // 16 bits: longer numbers wrap
  while (peek() >= '0' && peek() <= '9') n = static_cast<uint16_t>(n * 10 + (text_[pos_++] - '0'));
  return n;
}

Timing Tune::timing(Fraction f) const {
  const Fraction& a = m_.articulation;
  int64_t den = f.den * a.den;
  return {f.num * a.num / den, f.num * (a.den - a.num) / den};
}

void Tune::note(char letter) {
  int entry = 12 * m_.octave + semitone[letter - 'A'];
  Timing t = timing(defaultFull());
  if (take('#') || take('+'))
    ++entry;
  else if (take('-'))
    --entry;
  if (uint16_t n = readNumber(); n > 0) t = timing(full(n));
  double dotted = static_cast<double>(t.sound);
  while (take('.')) dotted = std::min(dotted * 1.5, static_cast<double>(kNoteMaxMs));
  int hz = entry >= 0 && entry < kNotes ? noteFreq[entry] : 0;
  sound(hz, static_cast<int64_t>(dotted), t.rest);
}

void Tune::numberedNote(uint16_t n) {
  Timing t = timing(defaultFull());
  if (n == 0)
    sound(0, t.sound, 0);
  else if (n < kNotes)
    sound(noteFreq[n], t.sound, t.rest);
}

void Tune::articulation(char c) {
  if (c == 'N')
    m_.articulation = {7, 8};
  else if (c == 'L')
    m_.articulation = {1, 1};
  else if (c == 'S')
    m_.articulation = {3, 4};
}

void Tune::play() {
  while (more()) {
    char c = text_[pos_++];
    c = upperChar(c);
    if (c >= 'A' && c <= 'G') {
      note(c);
      continue;
    }
    switch (c) {
      case 'M':
        if (more()) articulation(text_[pos_++]);
        break;
      case 'O': {
        char d = more() ? text_[pos_++] : '\0';
        m_.octave = d >= '0' && d <= '6' ? d - '0' : 4;
        break;
      }
      case '<':
        m_.octave = std::max(m_.octave - 1, 0);
        break;
      case '>':
        m_.octave = std::min(m_.octave + 1, 6);
        break;
      case 'N':
        numberedNote(readNumber());
        break;
      case 'L':
        if (uint16_t n = readNumber(); n > 0) m_.noteLength = {1, n};
        break;
      case 'T':
        if (uint16_t n = readNumber(); n > 0) m_.beatMs = {60000, n};
        break;
      case 'P': {
        int64_t n = std::clamp<int64_t>(readNumber(), 1, 64);
        Fraction f = full(n);
        speaker_.off();
        wait(std::min(f.num / f.den, kNoteMaxMs));
        break;
      }
    }
  }
}

}  // namespace

void MusicPlayer::play(std::string_view text) {
  Tune(text, settings_, speaker_, waiter_).play();
  speaker_.off();
}

namespace {
MusicSettings theMusicSettings;
}  // namespace

MusicSettings& musicSettings() { return theMusicSettings; }

}  // namespace tolvo
