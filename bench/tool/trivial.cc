// The smallest C++ program that writes a line: its start-up time is what any
// program of this toolchain costs before doing anything.
#include <iostream>

int main() {
  std::cout << "ready\n";
  return 0;
}
