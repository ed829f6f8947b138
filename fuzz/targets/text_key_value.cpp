// GetKeyValue against a model of its scan, with a value area that holds the
// longest word the arena can give (the arena's length and the terminator)
// and nothing more.
//
// Input: the texts key and arena.
#include "fuzz/support/fuzz_input.h"
#include <hl/text/cstring.h>

#include <cstring>
#include <optional>

using fuzz::Show;

namespace {

bool IsOperator(char c) {
    return c != '\0' && std::strchr("><!}{=", c) != nullptr;
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// From the key's first occurrence: one or more non-operators, one or more
// operators, white space, then the word. nullopt when the scan reaches no
// word (the value area keeps what it held).
std::optional<std::string> ModelWord(const std::string& arena, std::size_t at) {
    std::size_t i = at;
    while (i < arena.size() && !IsOperator(arena[i]))
        ++i;
    if (i == at) return std::nullopt;
    const std::size_t operators = i;
    while (i < arena.size() && IsOperator(arena[i]))
        ++i;
    if (i == operators) return std::nullopt;
    while (i < arena.size() && IsWhite(arena[i]))
        ++i;
    const std::size_t word = i;
    while (i < arena.size() && !IsWhite(arena[i]))
        ++i;
    if (i == word) return std::nullopt;
    return arena.substr(word, i - word);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::string key = input.Text();
    const std::string arena = input.Text();
    const std::string context = "GetKeyValue key " + Show(key) + " arena " + Show(arena);

    fuzz::Area keyArea = fuzz::Area::Of(key);
    fuzz::Area arenaArea = fuzz::Area::Of(arena);
    fuzz::Area value(arena.size() + 1, '~');
    value.get()[arena.size()] = '\0';
    const std::string before(value.get(), value.size());

    char* got = GetKeyValue(keyArea.get(), arenaArea.get(), value.get());
    const std::size_t at = arena.find(key);
    if (at == std::string::npos) {
        FUZZ_CHECK(got == nullptr, context);
        FUZZ_CHECK(std::string(value.get(), value.size()) == before, context + " (value touched)");
        return 0;
    }
    FUZZ_CHECK(got == value.get(), context);
    const std::optional<std::string> word = ModelWord(arena, at);
    if (word)
        fuzz::ExpectText("GetKeyValue", value.str(), *word, context);
    else
        FUZZ_CHECK(std::string(value.get(), value.size()) == before, context + " (value touched)");
    fuzz::ExpectText("GetKeyValue", arenaArea.str(), arena, context + " (arena changed)");
    return 0;
}
