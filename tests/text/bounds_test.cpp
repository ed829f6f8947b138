// Every routine at the edges of its areas: long texts in areas of exactly the
// result's size, empty texts everywhere, and the extreme numbers. Under
// AddressSanitizer a byte written or read past an area fails the test.
#include <hl/text/cstring.h>

#include "area.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

using texttest::Area;
using texttest::Exact;

namespace {

constexpr std::size_t kLong = 16 * 1024;

TEST(Bounds, LongTextsInAreasOfExactlyTheResultsSize) {
    std::string text;
    while (text.size() < kLong)
        text += "ab;";
    std::string grown, shrunk;
    for (char c : text) {
        grown += c == ';' ? std::string("--") : std::string(1, c);
        if (c != ';') shrunk += c;
    }

    Area area(grown.size() + 1, text);
    EXPECT_EQ(ReplaceAll(area.get(), ";", "--"), static_cast<int>(text.size() / 3));
    EXPECT_EQ(area.str(), grown);
    Area shrinking = Exact(text);
    ReplaceAll(shrinking.get(), ";", "");
    EXPECT_EQ(shrinking.str(), shrunk);

    Area source = Exact(text);
    Area first(text.size() + 2);
    EXPECT_EQ(ReplaceFirst(source.get(), ";", "--", first.get()), 1);
    EXPECT_EQ(first.str(), "ab--" + text.substr(3));

    Area inserted(text.size() + 3);
    InsertAt(source.get(), source.get() + text.size(), "XY", inserted.get());
    EXPECT_EQ(inserted.str(), text + "XY");

    Area copy(text.size() + 1);
    EXPECT_EQ(std::string(CopyString(copy.get(), source.get())), text);
    EXPECT_EQ(std::string(CopyMaxChars(copy.get(), source.get(), INT_MAX)), text);
    EXPECT_EQ(std::string(CopyToBuffer(copy.get(), source.get(), UINT_MAX)), text);

    const std::string directory(kLong, 'd');
    Area joined(directory.size() + 3);
    EXPECT_EQ(std::string(JoinPath(directory.c_str(), "x", joined.get())), directory + "\\x");
    Area composed(directory.size() + 7);
    EXPECT_EQ(std::string(ComposePath(composed.get(), "x", "i", directory.c_str(), "E")),
              "E:" + directory + "\\x.i");

    const std::string word(kLong, 'w');
    const std::string arena = "K = " + word;
    Area value(word.size() + 1);
    EXPECT_EQ(GetKeyValue("K", arena.c_str(), value.get()), value.get());
    EXPECT_EQ(value.str(), word);
}

TEST(Bounds, EmptyTextsEverywhere) {
    Area empty = Exact("");
    Area one(1);
    EXPECT_EQ(std::string(CopyString(one.get(), empty.get())), "");
    EXPECT_EQ(std::string(CopyMaxChars(one.get(), empty.get(), 5)), "");
    EXPECT_EQ(std::string(FillToWidth(one.get(), empty.get(), 0)), "");
    EXPECT_EQ(std::string(ReverseString(empty.get())), "");
    EXPECT_EQ(ReplaceChar(empty.get(), 'a', 'b'), 0);
    EXPECT_EQ(std::string(CollapsePattern(empty.get(), "")), "");
    EXPECT_EQ(ReplaceFirst(empty.get(), "", "", one.get()), 1);
    EXPECT_EQ(one.str(), "");
    EXPECT_EQ(std::string(ReplaceRepeated(empty.get(), "", "", one.get())), "");
    EXPECT_EQ(ReplaceAll(empty.get(), "", ""), 0);
    EXPECT_EQ(std::string(InsertAt(empty.get(), empty.get(), "", one.get())), "");
    EXPECT_EQ(std::string(JoinPath("", "", one.get())), "");
    EXPECT_EQ(FindBreakPoint(empty.get(), 0), nullptr);

    // An empty key occurs at the start of an empty arena, but no word follows.
    Area value(1, "v");
    EXPECT_EQ(GetKeyValue("", "", value.get()), value.get());
    EXPECT_EQ(value.get()[0], 'v');
}

TEST(Bounds, ExtremeNumbers) {
    Area text = Exact("ab cd");
    EXPECT_EQ(FindBreakPoint(text.get(), INT_MAX), text.get() + 4);
    EXPECT_EQ(FindBreakPoint(text.get(), INT_MIN), text.get());

    Area one(1, "x");
    EXPECT_EQ(std::string(CopyMaxChars(one.get(), text.get(), INT_MIN)), "");
    Area all(6);
    EXPECT_EQ(std::string(CopyToBuffer(all.get(), text.get(), UINT_MAX)), "ab cd");
}

} // namespace
