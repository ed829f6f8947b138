// Shared test support: a program run under a pseudo-terminal as the
// foreground job of a small job-control session, the way a shell runs it.
//
// The session leader is a forked copy of the test process: it makes the
// pseudo-terminal its controlling terminal, starts the program in a process
// group of its own, gives it the foreground, and waits for it. When the
// program stops (Ctrl-Z), the leader takes the foreground back and reports;
// Continue() is the shell's "fg". The terminal's settings are taken by the
// leader before the program starts, whenever it stops and as soon as it
// ends, so a test can compare them byte for byte. ContinueInBackground() is
// the shell's "bg".
//
// Waits are on events (text on the terminal, a stop, the end); the time
// limit of a wait is only a guard against a hanging program.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

namespace hltest {

struct PtyOptions {
    // Environment changes on top of the test's own environment: a value sets
    // the variable, std::nullopt removes it.
    std::map<std::string, std::optional<std::string>> env;
    std::string cwd;        // empty: the test's own
    std::string stdoutFile; // set: standard output goes to this new file instead
    int guardSeconds = 60;  // a wait gives up past this
};

struct PtyEnd {
    int status = -1; // exit status 0-255, or -1 when ended by a signal
    int signal = 0;  // the signal that ended it
};

// Whether two settings are the same, byte for byte.
bool SameSettings(const termios& a, const termios& b);
// The settings as text, for failure messages.
std::string DescribeSettings(const termios& t);

class PtySession {
  public:
    // Starts `argv` (argv[0] is the program's path). The program's standard
    // input, output and error are the pseudo-terminal (see PtyOptions).
    explicit PtySession(const std::vector<std::string>& argv, const PtyOptions& options = {});
    ~PtySession(); // kills what still runs
    PtySession(const PtySession&) = delete;
    PtySession& operator=(const PtySession&) = delete;

    // Everything the terminal received from the program so far.
    const std::string& Output() const { return output_; }

    // Waits until the output holds `text` at or after offset `from`. False
    // when the program's side of the terminal closed first or the guard ran
    // out.
    bool WaitFor(const std::string& text, size_t from = 0);

    // Waits until the terminal is in non-canonical mode (a program waiting
    // for a single key). The mode is not an event of the terminal, so this
    // one wait looks at it again every millisecond.
    bool WaitForKeyMode();

    // Types `bytes` on the terminal.
    void Send(const std::string& bytes);

    // Sends `sig` to the program.
    void Signal(int sig);

    // Waits until the program stops; false when it ended instead.
    bool WaitStopped();

    // Brings the stopped program back to the foreground and continues it.
    void Continue();

    // Continues the stopped program in the background, as the shell's "bg":
    // the foreground stays with the session leader.
    void ContinueInBackground();

    // How many times the program stopped so far.
    int Stops() const { return stops_; }

    // Waits until the program ends and the terminal's output is read to its
    // end.
    PtyEnd Wait();

    // The terminal's settings now, while the program runs.
    termios SettingsNow() const;
    // As they were before the program started, when it last stopped, and
    // right after it ended.
    const termios& SettingsBefore() const { return before_; }
    const termios& SettingsAtStop() const { return atStop_; }
    const termios& SettingsAfter() const { return after_; }
    // Bytes typed on the terminal that were still unread when it ended.
    int UnreadAfter() const { return unreadAfter_; }

  private:
    bool ReadEvent(char& kind, int& value);
    // Reads what the terminal has; waits up to `ms` for it. False at its end.
    bool Pump(int ms);
    bool GuardLeft() const;

    int master_ = -1;
    int events_ = -1;   // leader => test
    int commands_ = -1; // test => leader
    pid_t leader_ = -1;
    pid_t program_ = -1;
    bool ended_ = false;
    bool closed_ = false;
    PtyEnd end_;
    long long deadline_ = 0;
    int guardSeconds_ = 60;
    std::string output_;
    termios before_{};
    termios atStop_{};
    termios after_{};
    int unreadAfter_ = 0;
    int stops_ = 0;
};

} // namespace hltest
