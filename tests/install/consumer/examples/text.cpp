// Text: paths, substring edits, numbers and keyed values.
#include <cstdio>

#include <hl/text/cstring.h>

void TextExample() {
    char path[CSTRING_MAX_PATH];
    ComposePath(path, "config", "sys", "\\os2", "E"); // "E:\os2\config.sys"

    char line[32] = "one two one";
    ReplaceAll(line, "one", "1"); // "1 two 1" (the area has room to grow)

    char number[FORMAT_THOUSANDS_AREA];
    FormatThousands(number, 255189); // "255,189"

    char height[16] = "";
    GetKeyValue("HEIGHT", "WIDTH = 80 HEIGHT=25", height); // "25"

    std::printf("%s | %s | %s | %s\n", path, line, number, height);
}
