// The desktop object store: the setup-string parser against a model of its
// rules and the composer against the parser, and WinCreateObject, WinSetObjectData and
// WinQueryObject on a fresh temporary store for every input, checked against what the store holds
// afterwards (an answer of 0 or false changes nothing; an object made or
// changed holds every setting given).
//
// Input: a sequence of operations, each an operation byte and its operands:
//   0 parse   text setup
//   1 create  bytes class, flags, location; texts title, setup, location
//   2 set     byte handle; text setup
//   3 query   text object ID
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/temp_store.h"
#include <hl/platform/os2.h>
#include <hl/platform/store/store.h>
#include <hl/platform/store/testing.h>

#include <cctype>
#include <optional>
#include <set>
#include <vector>

using fuzz::Show;
typedef std::map<std::string, std::string> Settings;

namespace {

// "KEY=value;" entries: keys of ASCII letters, digits and "_", upper-cased;
// values free of ";"; a final ";" optional; empty entries (";;") skipped;
// later entries win. nullopt for an ill-formed string.
std::optional<Settings> ModelParse(const std::string& setup) {
    Settings out;
    std::size_t at = 0;
    while (at < setup.size()) {
        std::size_t end = setup.find(';', at);
        if (end == std::string::npos) end = setup.size();
        const std::string entry = setup.substr(at, end - at);
        at = end + 1;
        // Blanks and tabs around a key do not count; an entry of nothing else
        // is skipped.
        if (entry.find_first_not_of(" \t") == std::string::npos) continue;
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string written = entry.substr(0, eq);
        const std::size_t first = written.find_first_not_of(" \t");
        if (first == std::string::npos) return std::nullopt;
        const std::string name = written.substr(first, written.find_last_not_of(" \t") - first + 1);
        std::string key;
        for (char c : name) {
            const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                              (c >= '0' && c <= '9') || c == '_';
            if (!word) return std::nullopt;
            key += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        out[key] = entry.substr(eq + 1);
    }
    return out;
}

std::string ShowSettings(const Settings& s) {
    std::string out = "{";
    for (const auto& [key, value] : s)
        out += Show(key) + ": " + Show(value) + ", ";
    return out + "}";
}

void CheckParse(const std::string& setup) {
    Settings got{{"STALE", "x"}};
    fuzz::Area area = fuzz::Area::Of(setup);
    const bool ok = hl_internal::store::ParseSetup(area.get(), got);
    const std::optional<Settings> want = ModelParse(setup);
    const std::string context = "hl_internal::store::ParseSetup " + Show(setup);
    FUZZ_CHECK(ok == want.has_value(), context);
    if (ok) FUZZ_CHECK(got == *want, context + " => " + ShowSettings(got));
    if (!ok) return;
    // The composer writes what was parsed back as a setup string that parses
    // to the same settings (TITLE always among them); only an ill-formed
    // object ID can keep it from standing.
    std::string id, title;
    hl_internal::store::SetupEntries rest;
    for (const auto& [key, value] : got) {
        if (key == "OBJECTID")
            id = value;
        else if (key == "TITLE")
            title = value;
        else
            rest.emplace_back(key, value);
    }
    bool stands = false;
    const std::string text = hl_internal::store::ComposeSetup(id, title, rest, &stands);
    FUZZ_CHECK(stands || !id.empty(), "ComposeSetup refused " + ShowSettings(got));
    if (!stands) return;
    Settings back;
    Settings expected = got;
    expected["TITLE"] = title;
    FUZZ_CHECK(hl_internal::store::ParseSetup(text.c_str(), back) && back == expected,
               "ComposeSetup " + ShowSettings(got) + " => " + Show(text));
}

std::optional<hl_internal::store::ObjectInfo> Info(HOBJECT handle) {
    hl_internal::store::ObjectInfo info;
    if (!hl_internal::store::QueryObjectInfo(handle, info)) return std::nullopt;
    return info;
}

bool Same(const std::optional<hl_internal::store::ObjectInfo>& a,
          const std::optional<hl_internal::store::ObjectInfo>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a ||
           (a->handle == b->handle && a->objectId == b->objectId && a->className == b->className &&
            a->title == b->title && a->location == b->location && a->settings == b->settings);
}

// The object holds every setting given: its title and ID in their fields,
// the others among its settings.
void CheckApplied(const hl_internal::store::ObjectInfo& info, const Settings& settings,
                  const std::string& context) {
    FUZZ_CHECK(!info.settings.count("TITLE") && !info.settings.count("OBJECTID"),
               context + " stored " + ShowSettings(info.settings));
    for (const auto& [key, value] : settings) {
        if (key == "TITLE" || key == "OBJECTID") continue;
        auto found = info.settings.find(key);
        FUZZ_CHECK(found != info.settings.end() && found->second == value,
                   context + " setting " + Show(key) + " stored " + ShowSettings(info.settings));
    }
    if (auto title = settings.find("TITLE"); title != settings.end())
        FUZZ_CHECK(info.title == title->second, context + " title " + Show(info.title));
    if (auto id = settings.find("OBJECTID"); id != settings.end()) {
        FUZZ_CHECK(info.objectId == id->second, context + " ID " + Show(info.objectId));
        FUZZ_CHECK(WinQueryObject(id->second.c_str()) == info.handle, context);
    }
}

struct Session {
    std::vector<HOBJECT> handles{255189}; // objects made in this input, and the desktop
    std::set<HOBJECT> given;              // every handle WinCreateObject returned
};

const char* const kClasses[] = {"WPFolder", "WPProgram", "WPShadow", "WPDataFile", "WPDesktop"};
const char* const kLocations[] = {
    "<WP_DESKTOP>", "<WP_OS2SYS>", "<WP_NOWHERE>", "<FUZZ_FOLDER>", "", "<WP_NOSUCH>"};

void Create(fuzz::Input& input, Session& session) {
    const std::uint8_t classChoice = input.Byte();
    const ULONG flags = input.Byte() % 4;
    const std::uint8_t locationChoice = input.Byte();
    const std::string title = input.Text();
    const std::string setup = input.Text();
    const std::string locationText = input.Text();

    const std::size_t classCount = sizeof kClasses / sizeof kClasses[0];
    const std::string className = classChoice % (classCount + 1) < classCount
                                      ? kClasses[classChoice % (classCount + 1)]
                                      : title;
    const std::size_t locationCount = sizeof kLocations / sizeof kLocations[0];
    std::optional<std::string> location;
    switch (const std::size_t c = locationChoice % (locationCount + 3); c) {
    case locationCount:
        location = "C:" + fuzz::TempStore::Folder();
        break;
    case locationCount + 1:
        location = locationText;
        break;
    case locationCount + 2:
        break; // null
    default:
        location = kLocations[c];
    }

    const std::string context =
        "WinCreateObject " + Show(className) + " title " + Show(title) + " setup " + Show(setup) +
        " location " + (location ? Show(*location) : "null") + " flags " + std::to_string(flags);
    const std::optional<Settings> settings = ModelParse(setup);
    std::string id;
    if (settings && settings->count("OBJECTID")) id = settings->at("OBJECTID");
    const HOBJECT existing = id.empty() ? 0 : WinQueryObject(id.c_str());
    const std::optional<hl_internal::store::ObjectInfo> existingBefore = Info(existing);
    const long countBefore = hl_internal::store::ObjectCount();

    const HOBJECT handle = WinCreateObject(className.c_str(), title.c_str(), setup.c_str(),
                                           location ? location->c_str() : nullptr, flags);
    if (handle == 0) {
        FUZZ_CHECK(hl_internal::store::ObjectCount() == countBefore,
                   context + " (0, yet the count changed)");
        FUZZ_CHECK(Same(Info(existing), existingBefore), context + " (0, yet the object changed)");
        return;
    }
    FUZZ_CHECK(settings.has_value() && flags <= CO_UPDATEIFEXISTS, context);
    FUZZ_CHECK((handle >> 16 == 2 || handle >> 16 == 3) && (handle & 0xFF) != 0,
               context + " handle " + std::to_string(handle));
    const std::optional<hl_internal::store::ObjectInfo> info = Info(handle);
    FUZZ_CHECK(info.has_value(), context + " (no such object)");
    CheckApplied(*info, *settings, context);
    if (existing != 0 && flags == CO_UPDATEIFEXISTS) {
        FUZZ_CHECK(handle == existing && hl_internal::store::ObjectCount() == countBefore, context);
        return;
    }
    FUZZ_CHECK(session.given.insert(handle).second, context + " (a handle given twice)");
    FUZZ_CHECK(info->className == className, context);
    FUZZ_CHECK(info->location == (location ? *location : ""), context);
    FUZZ_CHECK(info->objectId == id, context);
    if (!settings->count("TITLE")) FUZZ_CHECK(info->title == title, context);
    const bool replaced = existing != 0;
    FUZZ_CHECK(!replaced || !Info(existing), context + " (the replaced object is still there)");
    FUZZ_CHECK(hl_internal::store::ObjectCount() == countBefore + (replaced ? 0 : 1), context);
    session.handles.push_back(handle);
}

void Set(fuzz::Input& input, Session& session) {
    const std::uint8_t choice = input.Byte();
    const std::string setup = input.Text();
    const HOBJECT handle = choice < 0xF0 ? session.handles[choice % session.handles.size()]
                                         : 0x20000u + choice; // mostly no such object
    const std::optional<hl_internal::store::ObjectInfo> before = Info(handle);
    const long countBefore = hl_internal::store::ObjectCount();
    const BOOL ok = WinSetObjectData(handle, setup.c_str());
    const std::string context = "WinSetObjectData " + std::to_string(handle) + " " + Show(setup);
    FUZZ_CHECK(hl_internal::store::ObjectCount() == countBefore, context);
    const std::optional<hl_internal::store::ObjectInfo> after = Info(handle);
    if (!ok) {
        FUZZ_CHECK(Same(before, after), context + " (false, yet the object changed)");
        return;
    }
    const std::optional<Settings> settings = ModelParse(setup);
    FUZZ_CHECK(before && after && settings, context);
    CheckApplied(*after, *settings, context);
}

void Query(fuzz::Input& input) {
    const std::string id = input.Text();
    const HOBJECT handle = WinQueryObject(id.c_str());
    if (handle == 0) return;
    const std::optional<hl_internal::store::ObjectInfo> info = Info(handle);
    FUZZ_CHECK(info && info->objectId == id, "WinQueryObject " + Show(id));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TempStore::Fresh();
    fuzz::Input input(data, size);
    Session session;
    for (int step = 0; step < 16 && !input.empty(); ++step) {
        switch (input.Byte() % 4) {
        case 0:
            CheckParse(input.Text());
            break;
        case 1:
            Create(input, session);
            break;
        case 2:
            Set(input, session);
            break;
        default:
            Query(input);
            break;
        }
    }
    return 0;
}
