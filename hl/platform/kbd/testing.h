// Test seams of the keyboard and the screen, for the project's tests and fuzz
// targets only; not installed.
#pragma once

#include <string>

namespace hl_internal::kbd {

// Puts `keys` in place of the terminal: KbdCharIn decodes them as bytes the
// terminal sent (a byte that is not there yet counts as not coming in time;
// past the last byte the read fails with ERROR_HANDLE_EOF), and VioWrtTTY
// keeps what it would write to the terminal for TakeEcho. Replaces the keys
// of an earlier call.
void UseKeySource(const std::string& keys);

// What VioWrtTTY wrote since the last call, emptied by the call.
std::string TakeEcho();

// Returns the keyboard and the screen to the terminal (or standard input).
void UseTerminal();

} // namespace hl_internal::kbd
