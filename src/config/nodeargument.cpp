/*
 * Checks the first command-line argument: "/L" and "/S" stand for node 1, and anything outside 1
 * to 99 ends the program with code 4.
 */
#include "common/text.h"
#include "config/controlfile.h"
#include "door/output.h"
#include "platform/platform.h"

namespace tolvo {

std::string checkNodeArgument() {
  const auto& args = process().arguments();
  std::string word = args.empty() ? std::string() : upperCase(args.front());
  if (word == "/L" || word == "/S") return "1";
  // A missing or non-numeric argument gives 0 and so fails the range test.
  int32_t node = textToNumber(word);
  if (node < 1 || node > 99) {
    localWriteLn("");
    localWriteLn(" Parameters were forgotten, either enter the valid CTL number");
    localWriteLn(" or \"/L\" or \"/S\" for local play.  See documentation for more info.");
    localWriteLn("");
    endProgram(4);
  }
  return word;
}

}  // namespace tolvo
