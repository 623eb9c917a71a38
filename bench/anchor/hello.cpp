// The anchor of the start-up and memory benchmarks: the least a C++ program
// linked like the door does.  It greets, then waits for its input to end,
// so that its peak memory can be read while it runs.
#include <iostream>

int main() {
  std::cout << "hello" << std::endl;
  std::cin.get();
  return 0;
}
