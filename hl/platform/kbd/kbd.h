// The keyboard and screen family of the host layer: the byte sources a key is
// read from, the decoder of a terminal's key sequences and the terminal's key
// mode. Private to platform/kbd/ and its tests.
#pragma once

#include <string>

#include <hl/platform/os2.h>

namespace hl_internal::kbd {

// Bytes a key is made of, one at a time.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // The next byte (0-255). With `wait`, waits for it and gives -1 only at
    // the end of input or on an error (then `Failed()` tells which); without,
    // gives -1 at once when no byte follows in the short time a terminal takes
    // to send one sequence.
    virtual int Next(bool wait) = 0;
    // Hands `byte` back: the next call of Next gives it. One byte at most.
    virtual void PutBack(int byte) = 0;
    // Whether the last -1 of a waiting Next was a read error.
    virtual bool Failed() const { return false; }
};

// Reads one key press from `bytes` as a terminal sends it and fills `key`
// (see KbdCharIn in os2.h). False when its first byte cannot be had.
bool DecodeTerminalKey(ByteSource& bytes, KBDKEYINFO& key);

// The controlling terminal, opened once for reading and writing; -1 when the
// process has none.
int TerminalFd();

// Puts the terminal in key mode, with the signal handling that restores it.
// False when the mode could not be set (the terminal is then left as it was).
bool EnterKeyMode(int fd);

// Restores the terminal's settings taken by EnterKeyMode and gives the
// signals back their earlier actions.
void LeaveKeyMode();

// Writes `text` to the controlling terminal; nothing without one.
// NO_ERROR or ERROR_WRITE_FAULT.
APIRET ShowOnTerminal(const std::string& text);

// Where KbdCharIn takes its keys and VioWrtTTY puts the text it shows.
// (Not deleted through this type: its destructor stays trivial, so the
// host's device lasts to the end of the process, exit handlers included.)
class KeyDevice {
  public:
    // One key into `key`: NO_ERROR, ERROR_HANDLE_EOF at the end of input,
    // ERROR_READ_FAULT when the read failed.
    virtual APIRET CharIn(KBDKEYINFO& key) = 0;
    // Shows `text` (printable bytes only): NO_ERROR or ERROR_WRITE_FAULT.
    virtual APIRET Show(const std::string& text) = 0;

  protected:
    ~KeyDevice() = default;
};

// The device in use: the one the test hooks name (hooks.h), else the host's,
// the controlling terminal, or standard input (and no screen) for a process
// without one.
KeyDevice& DeviceInUse();

} // namespace hl_internal::kbd
