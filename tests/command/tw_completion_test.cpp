// The bash completion of tw and hl, run in a real bash against a temporary
// store: options, handles and object IDs from the store, and the keys of
// the object named after --get's and --unset's KEY.
#include <gtest/gtest.h>

#include "tests/support/harness.h"
#include "tests/support/store.h"
#include <hl/platform/os2.h>

namespace {

const char* const kBashCompletion = "/usr/share/bash-completion/bash_completion";

class TwCompletion : public hltest::StoreFixture {
  protected:
    // What completing word `cword` of `line` (split at blanks; a line that
    // ends in a blank has an empty last word) offers, one "[word]" each.
    std::string Complete(const std::string& command, const std::string& line, int cword = -1) {
        const std::string script = R"sh(
            source "$1"; source "$2"; fn=$3; line=$4; cword=$5
            read -ra COMP_WORDS <<<"$line"
            [[ $line == *" " ]] && COMP_WORDS+=("")
            [ "$cword" -lt 0 ] && cword=$((${#COMP_WORDS[@]} - 1))
            COMP_CWORD=$cword
            # The cursor stands at the end of the word completed.
            prefix="${COMP_WORDS[*]:0:cword+1}"
            COMP_LINE=$line COMP_POINT=${#prefix}
            COMPREPLY=()
            "$fn"
            for w in "${COMPREPLY[@]}"; do printf '[%s]' "$w"; done
        )sh";
        hltest::RunResult r =
            hltest::Run({"/bin/bash", "--norc", "-c", script, "bash", kBashCompletion,
                         HL_SOURCE_DIR "/completion/tw.bash", command == "hl" ? "_hl" : "_tw",
                         (command == "hl" ? hltest::HlPath() : hltest::TwPath()) + " " + line,
                         std::to_string(cword)},
                        StoreOptions());
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        return r.out;
    }
};

TEST_F(TwCompletion, OptionsObjectsAndKeysFromTheStore) {
    if (!hltest::FileExists(kBashCompletion))
        GTEST_SKIP() << kBashCompletion
                     << " is missing (tools/install-deps installs bash-completion)";
    const HOBJECT f = Create("OBJECTID=<MY_FOLDER>;", "WPFolder");
    const HOBJECT p =
        Create("OBJECTID=<MY_EDITOR>;EXENAME=e.exe;EXTRA=1;", "WPProgram", "<MY_FOLDER>");
    const std::string folder = std::to_string(f), editor = std::to_string(p);
    const struct {
        std::string command, line;
        int cword;
        std::string offered;
    } cases[] = {
        {"tw", "--ge", -1, "[--get]"},
        {"tw", "--l", -1, "[--list][--load]"},
        {"tw", "-z --re", -1, "[--replace]"},
        {"tw", "<MY_", -1, "[\\<MY_EDITOR\\>][\\<MY_FOLDER\\>]"},
        {"tw", "\"<MY_E", -1, "[\"<MY_EDITOR>\"]"},
        {"tw", folder.substr(0, 4), -1, "[" + folder + "]"},
        {"tw", "<WP_DR", -1, "[\\<WP_DRIVES\\>]"},
        {"tw", "<MY_EDITOR> ", -1, ""}, // SETUP: nothing to offer
        {"tw", "--get ", -1, "[TITLE][OBJECTID]"},
        {"tw", "--get EX <MY_EDITOR>", 2, "[EXENAME][EXTRA]"},
        {"tw", "--unset ex " + editor, 2, "[EXENAME][EXTRA]"},
        {"tw", "--get -z TITLE <MY_F", -1, "[\\<MY_FOLDER\\>]"},
        {"tw", "--delete <MY_F", -1, "[\\<MY_FOLDER\\>]"},
        {"tw", "--list <MY_F", -1, "[\\<MY_FOLDER\\>]"},
        {"tw", "--create WPProgram Ed <MY_", -1, "[\\<MY_EDITOR\\>][\\<MY_FOLDER\\>]"},
        {"tw", "--dump ", -1, ""},
        {"hl", "<MY_F", -1, "[\\<MY_FOLDER\\>]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command + " " + c.line);
        EXPECT_EQ(Complete(c.command, c.line, c.cword), c.offered);
    }
}

} // namespace
