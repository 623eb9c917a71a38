// The caller and connection facts from the drop file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvo {

// Each of the caller's names is cut to this many characters.
inline constexpr size_t kNameMax = 30;
// A board's name is cut to this many.
inline constexpr size_t kBbsNameMax = 70;

struct CallerRecord {
  std::string firstName;  // at most 30, upper case after readDropFile
  std::string lastName;   // at most 30
  uint16_t securityLevel = 0;
  int16_t timeLeft = 0;  // minutes
  uint8_t comPort = 0;   // 1 = COM1; 0 = none
  uint32_t baudRate = 0;  // whole, as the drop file gives it (115200 included)
  uint8_t node = 0;
  bool local = false;
  uint8_t graphics = 0;  // 1 plain, 3 ANSI, 5 RIP; below 3 means no ANSI
  bool ansi = false;
  // Only stored here: the line layer takes a handle above 2 that is an open
  // descriptor as the caller's line whatever line 1 says (WWIV and Envy write
  // type 0 with a socket); -1, 0, 1, 2 or one not open mean standard I/O.
  int32_t lineHandle = -1;  // DOOR32.SYS line 2; -1: none given
  // The board's name as the drop file gives it (DOOR32.SYS line 4,
  // DORINFOx.DEF line 1), for a control file that names none; empty: none.
  std::string bbsName{};
  // The drop file read, as the system opened it: where it really was.
  std::string dropFile{};
};

// The one instance, for the whole run.
CallerRecord& caller();

}  // namespace tolvo
