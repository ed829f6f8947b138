// Cost of CollapsePattern and ReplaceAll as the text grows.
//
// For a text of backslashes (collapsed with the pattern of two backslashes)
// and a text with an occurrence every 4 characters (every ";" of "abc;"
// replaced by "; ", and deleted), it times the routines at 1 MiB and 2 MiB
// and prints the ratio, which stays near 2 for a cost that grows linearly.
// For comparison it times plain versions that follow the rules literally
// (search again from the start, move the tail once per occurrence) at 32 KiB
// and 64 KiB, whose ratio is near 4.
//
// Each case ends with a line "  1mib KEY MS", the module's time at 1 MiB, for
// bench/run to set beside Python's (bench/text/peers.py).
//
// Exit status 1 when a ratio of the module's routines passes 2.3.
#include <hl/text/cstring.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr double kMaxRatio = 2.3;

// The rules taken literally.
char* PlainCollapse(char* text, const char* pattern) {
    for (char* at = std::strstr(text, pattern); at != nullptr; at = std::strstr(text, pattern))
        std::memmove(at, at + 1, std::strlen(at + 1) + 1);
    return text;
}

int PlainReplaceAll(char* text, const char* pattern, const char* replacement) {
    const std::size_t patternLength = std::strlen(pattern);
    const std::size_t replacementLength = std::strlen(replacement);
    int count = 0;
    for (char* at = std::strstr(text, pattern); at != nullptr;
         at = std::strstr(at + replacementLength, pattern)) {
        ++count;
        char* rest = at + patternLength;
        std::memmove(at + replacementLength, rest, std::strlen(rest) + 1);
        std::memcpy(at, replacement, replacementLength);
    }
    return count;
}

struct Case {
    const char* key; // names the figure in the summary lines
    const char* name;
    std::string (*make)(std::size_t size);
    std::size_t growth; // area needed per byte of text
    std::function<void(char*)> run;
    std::function<void(char*)> plain;
};

std::string Backslashes(std::size_t size) {
    return std::string(size, '\\');
}

std::string EveryFourth(std::size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size)
        text += "abc;";
    return text;
}

// Best of several runs, in seconds; the text is set up afresh outside the
// timed part.
double Time(const Case& c, std::size_t size, const std::function<void(char*)>& fn) {
    const std::string text = c.make(size);
    std::vector<char> area(text.size() * c.growth + 1);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        std::memcpy(area.data(), text.c_str(), text.size() + 1);
        const auto start = std::chrono::steady_clock::now();
        fn(area.data());
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(stop - start).count());
    }
    return best;
}

} // namespace

int main() {
    const Case cases[] = {
        {"collapse", "CollapsePattern, backslashes", Backslashes, 1,
         [](char* t) { CollapsePattern(t, "\\\\"); }, [](char* t) { PlainCollapse(t, "\\\\"); }},
        {"replace_grow", "ReplaceAll, \";\" -> \"; \" every 4", EveryFourth, 2,
         [](char* t) { ReplaceAll(t, ";", "; "); }, [](char* t) { PlainReplaceAll(t, ";", "; "); }},
        {"replace_delete", "ReplaceAll, \";\" -> \"\" every 4", EveryFourth, 1,
         [](char* t) { ReplaceAll(t, ";", ""); }, [](char* t) { PlainReplaceAll(t, ";", ""); }},
    };
    constexpr std::size_t MiB = 1024 * 1024;
    constexpr std::size_t KiB = 1024;
    bool within = true;
    for (const Case& c : cases) {
        const double one = Time(c, 1 * MiB, c.run);
        const double two = Time(c, 2 * MiB, c.run);
        const double plain32 = Time(c, 32 * KiB, c.plain);
        const double plain64 = Time(c, 64 * KiB, c.plain);
        const double fast64 = Time(c, 64 * KiB, c.run);
        const double ratio = two / one;
        within = within && ratio <= kMaxRatio;
        std::printf("%s\n", c.name);
        std::printf("  module: 1 MiB %9.3f ms  2 MiB %9.3f ms  ratio %.2f (limit %.1f)\n",
                    one * 1e3, two * 1e3, ratio, kMaxRatio);
        std::printf("  plain:  32 KiB %8.3f ms  64 KiB %8.3f ms  ratio %.2f\n", plain32 * 1e3,
                    plain64 * 1e3, plain64 / plain32);
        std::printf("  at 64 KiB the plain version takes %.0fx the module's time\n",
                    plain64 / fast64);
        std::printf("  1mib %s %.4f\n", c.key, one * 1e3);
    }
    std::printf("%s\n", within ? "linear: every ratio within the limit" : "NOT LINEAR");
    return within ? 0 : 1;
}
