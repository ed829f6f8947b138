// The start-up of a static C++ program that prints a handle through
// std::cout and does nothing else: the floor under hl's figures without
// SQLite.
#include <iostream>

int main() {
    std::cout << 255189;
    return 213;
}
