// Desktop object creation: CreateShadow, CreateProgramObject and
// CreateDesktopObject with long and odd texts on a fresh temporary store for
// every input. A setup string longer than DESKTOP_MAX_SETUP refuses the
// call; an object made holds the collapsed setup string's settings; the
// retitling failure message of CreateShadow names the handle and the
// SHADOWID setup string.
//
// Input: flags (byte), then the texts: directory, name, title, location,
// setup.
//   flags bit 0:    the WinSetObjectData call of CreateShadow fails
//   flags bits 1-2: the location: the text, null, the desktop, a folder path
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/temp_store.h"
#include <hl/desktop/desktop.h>
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

using fuzz::Show;

namespace {

std::string Collapse(const std::string& text) {
    std::string out;
    for (char c : text)
        if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
    return out;
}

std::ostringstream& ConsoleStream() {
    static std::ostringstream* stream = [] {
        auto* s = new std::ostringstream;
        std::cout.rdbuf(s->rdbuf()); // the retitling failure goes to the console stream
        return s;
    }();
    return *stream;
}

// After a call that made `handle` (or refused, with 0) from the setup string
// `setup` as formatted; `applied` are the setup strings that reached the
// store, in order (a later one may overwrite what an earlier one set).
void CheckMade(HOBJECT handle, long countBefore, const std::string& setup,
               const std::vector<std::string>& applied, const char* className,
               const std::string& context) {
    if (setup.size() > DESKTOP_MAX_SETUP) {
        FUZZ_CHECK(handle == 0, context + " (a setup string too long was not refused)");
    }
    if (handle == 0) {
        FUZZ_CHECK(hl_internal::store::ObjectCount() == countBefore,
                   context + " (0, yet the count changed)");
        return;
    }
    FUZZ_CHECK(hl_internal::store::ObjectCount() == countBefore + 1, context);
    hl_internal::store::ObjectInfo info;
    FUZZ_CHECK(hl_internal::store::QueryObjectInfo(handle, info) && info.className == className,
               context);
    std::map<std::string, std::string> settings;
    for (const std::string& one : applied) {
        std::map<std::string, std::string> parsed;
        FUZZ_CHECK(hl_internal::store::ParseSetup(one.c_str(), parsed),
                   context + " setup " + Show(one));
        for (const auto& [key, value] : parsed)
            settings[key] = value;
    }
    for (const auto& [key, value] : settings)
        FUZZ_CHECK(key == "TITLE" || key == "OBJECTID" ||
                       (info.settings.count(key) && info.settings.at(key) == value),
                   context + " setting " + Show(key));
    if (settings.count("TITLE")) FUZZ_CHECK(info.title == settings.at("TITLE"), context);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TempStore::Fresh();
    std::ostringstream& console = ConsoleStream();
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.Byte();
    const std::string directory = input.Text();
    const std::string name = input.Text();
    const std::string title = input.Text();
    const std::string locationText = input.Text();
    const std::string setup = input.Text();

    std::optional<std::string> location = locationText;
    switch ((flags >> 1) & 3) {
    case 1:
        location.reset();
        break;
    case 2:
        location = "<WP_DESKTOP>";
        break;
    case 3:
        location = "C:" + fuzz::TempStore::Folder();
        break;
    default:
        break;
    }
    const char* locationArg = location ? location->c_str() : nullptr;
    const std::string where = location ? Show(*location) : "null";
    fuzz::Area dirArea = fuzz::Area::Of(directory);
    fuzz::Area nameArea = fuzz::Area::Of(name);
    fuzz::Area titleArea = fuzz::Area::Of(title);

    {
        const bool failRetitle = (flags & 1) != 0;
        hl_internal::store::FailSetObjectData(failRetitle ? 1 : 0);
        console.str("");
        const long count = hl_internal::store::ObjectCount();
        const HOBJECT h = CreateShadow(dirArea.get(), nameArea.get(), titleArea.get(), locationArg);
        hl_internal::store::FailSetObjectData(0);
        const std::string shadowSetup = "SHADOWID=" + directory + "\\" + name + ";";
        const std::string titleSetup = "TITLE=" + title + ";";
        const std::string context = "CreateShadow " + Show(directory) + ", " + Show(name) + ", " +
                                    Show(title) + ", " + where;
        if (titleSetup.size() > DESKTOP_MAX_SETUP)
            FUZZ_CHECK(h == 0, context + " (a title setup too long was not refused)");
        const std::string message = "Object created but WinSetObjectData " + std::to_string(h) +
                                    " " + Collapse(shadowSetup) + " Failed\n";
        const bool retitled = console.str().empty();
        if (h == 0 || !retitled || failRetitle)
            fuzz::ExpectText("CreateShadow", console.str(), h == 0 ? "" : message, context);
        std::vector<std::string> applied{Collapse(shadowSetup)};
        if (retitled) applied.push_back(titleSetup);
        CheckMade(h, count, shadowSetup, applied, "WPShadow", context);
    }
    {
        const long count = hl_internal::store::ObjectCount();
        const HOBJECT h =
            CreateProgramObject(dirArea.get(), nameArea.get(), titleArea.get(), locationArg);
        const std::string programSetup = "EXENAME=" + directory + "\\" + name +
                                         ";STARTUPDIR=" + directory + ";TITLE=" + title + ";";
        CheckMade(h, count, programSetup, {Collapse(programSetup)}, "WPProgram",
                  "CreateProgramObject " + Show(directory) + ", " + Show(name) + ", " +
                      Show(title) + ", " + where);
    }
    {
        fuzz::Area setupArea = fuzz::Area::Of(setup);
        const HOBJECT h =
            CreateDesktopObject(flags & 0x80 ? "WPFolder" : "WPAbstract", titleArea.get(),
                                setupArea.get(), locationArg, (flags >> 3) & 3);
        if (h != 0) {
            hl_internal::store::ObjectInfo info;
            FUZZ_CHECK(hl_internal::store::QueryObjectInfo(h, info),
                       "CreateDesktopObject " + Show(title) + " setup " + Show(setup));
        }
    }
    return 0;
}
