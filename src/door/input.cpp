#include "door/input.h"

#include "door/output.h"
#include "platform/platform.h"

namespace tolvo {

// Stand-in until the key-input work lands: the local keyboard only.
void doorPressEnter() {
  doorWrite("<Press ENTER>");
  while (!localKeyboard().keyWaiting()) systemClock().waitForInput(1000);
  localKeyboard().readKey();
  doorWrite(std::string(13, '\b') + std::string(13, ' ') + std::string(13, '\b'));
}

}  // namespace tolvo
