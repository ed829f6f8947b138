// FormatThousands against a model, in an area of exactly
// FORMAT_THOUSANDS_AREA bytes.
//
// Input: values (i32 each), as many as the input holds (at least one).
#include "fuzz/support/fuzz_input.h"
#include <hl/text/cstring.h>

#include <string>

namespace {

// The decimal digits grouped in threes from the right, a comma between
// neighbouring groups, behind a minus sign for a negative value.
std::string ModelThousands(std::int32_t value) {
    const long long wide = value;
    const std::string digits = std::to_string(wide < 0 ? -wide : wide);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return wide < 0 ? "-" + out : out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    do {
        const std::int32_t value = input.I32();
        fuzz::Area out(FORMAT_THOUSANDS_AREA);
        FUZZ_CHECK(FormatThousands(out.get(), value) == out.get(), std::to_string(value));
        fuzz::ExpectText("FormatThousands", out.str(), ModelThousands(value),
                         std::to_string(value));
    } while (!input.empty());
    return 0;
}
