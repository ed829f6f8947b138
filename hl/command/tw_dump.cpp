// tw's dump: the whole store as text, and that text read back.
//
// The format, line by line (each line ends with a line feed alone):
//   tw-dump 1                      the format; always the first line
//   counter <next> <name>          a handle counter of the store
//   object <handle> <class>        an object; the lines below are its own
//   id <ID>                        its object ID (none: no line)
//   title <title>
//   location <location>            "location" alone for <WP_DESKTOP>
//   setting <KEY> <value>          one a setting, by key
//   end                            the last line
// Lines that begin with "#" and empty lines are skipped when read. Texts
// escape "\" as "\\" and each byte below 0x20 and 0x7F as "\xHH"; every
// other byte stands as it is, so that any value goes back byte for byte.
#include <set>

#include <hl/command/tw.h>

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Since a line feed inside a text becomes "\x0A", each record stays on one line and ParseDump can
// split at raw line feeds.
void PutEscaped(std::string& out, const std::string& text) {
    for (char ch : text) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test for
        // control characters below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            // High half first: 0x1F gives kHex[1] and kHex[15], "\x1F".
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += ch;
        }
    }
}

// `word` goes out unescaped and may already hold a second field, such as "object 12". An empty
// text leaves no blank behind the word.
void PutLine(std::string& out, const char* word, const std::string& text) {
    out += word;
    if (!text.empty()) {
        out += ' ';
        PutEscaped(out, text);
    }
    out += '\n';
}

// Takes lower-case digits as well, though PutEscaped writes upper case; -1 marks any other
// character.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The text of an escaped field; false (and `*why`) when an escape is wrong.
bool Unescape(const std::string& field, std::string* text, std::string* why) {
    text->clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        // This also catches the carriage return left at the end of a line when a dump was saved
        // with CR LF line ends.
        if (c < 0x20 || c == 0x7F) {
            *why = "a raw control character " + tw::Shown(std::string(1, field[i])) +
                   " (the dump writes it as \\xHH)";
            return false;
        }
        if (c != '\\') {
            *text += field[i];
            continue;
        }
        if (i + 1 < field.size() && field[i + 1] == '\\') {
            *text += '\\';
            ++i;
            continue;
        }
        // The bound makes sure that both digits are there: a field ending in "\x4" gives -1 and is
        // refused. `low` is read after `high` proved valid.
        const int high = i + 3 < field.size() && field[i + 1] == 'x' ? HexValue(field[i + 2]) : -1;
        const int low = high >= 0 ? HexValue(field[i + 3]) : -1;
        if (low < 0) {
            *why = "a \\ that starts neither \\\\ nor \\xHH";
            return false;
        }
        if (high == 0 && low == 0) {
            *why = "\\x00: a text holds no NUL";
            return false;
        }
        *text += static_cast<char>(high << 4 | low);
        // Three characters here and one from the loop step over the four of "\xHH".
        i += 3;
    }
    return true;
}

// A number of 1 to 4294967295, digits only.
bool Number(const std::string& text, HOBJECT* value) {
    // ParseHandle's rules hold for every number in a dump: "007", "+7" and "0" are refused.
    return !text.empty() && tw::ParseHandle(text.c_str(), value) == nullptr;
}

bool IsKey(const std::string& key) {
    if (key.empty()) return false;
    for (char c : key)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

} // namespace

// The order written is the order ParseDump demands: counters before objects, and in each object
// the ID, then title, then location. Settings are written as the snapshot holds them, and
// ParseDump takes them back just in ascending key order.
std::string tw::ComposeDump(const DesktopSnapshot& snapshot) {
    std::string out = "tw-dump " + std::to_string(DUMP_FORMAT) + "\n";
    for (const auto& [name, next] : snapshot.counters)
        PutLine(out, ("counter " + std::to_string(next)).c_str(), name);
    for (const DesktopObject& object : snapshot.objects) {
        PutLine(out, ("object " + std::to_string(object.handle)).c_str(), object.className);
        // An object without an ID gets no line, because ParseDump refuses an empty one.
        if (!object.objectId.empty()) PutLine(out, "id", object.objectId);
        PutLine(out, "title", object.title);
        PutLine(out, "location", object.location);
        for (const auto& [key, value] : object.settings)
            PutLine(out, ("setting " + key).c_str(), value);
    }
    out += "end\n";
    return out;
}

// Walks the text line by line. `object` is the main state: null while counters may come, then the
// object that the following lines fill. Each line is checked against what came before it, and the
// first fault ends the walk with its line number.
std::string tw::ParseDump(const std::string& text, DesktopSnapshot* snapshot) {
    // Filled in place of `*snapshot`, which stays untouched unless the whole dump is good.
    DesktopSnapshot read;
    std::set<HOBJECT> handles;
    std::set<std::string> ids;
    DesktopObject* object = nullptr;
    // Flags and not tests for empty text, because a title and a location may both be empty.
    bool sawTitle = false, sawLocation = false, ended = false;
    std::size_t number = 0;
    std::size_t at = 0;
    const std::string header = "tw-dump ";
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // A last line without a line feed runs to the end of the text; `at` then becomes size + 1
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const bool lastHadEnd = end < text.size();
        at = end + 1;
        ++number;
        const std::string where = "line " + std::to_string(number) + ": ";
        // Handled before comments and empty lines are skipped, so neither may stand above the
        // format line.
        if (number == 1) {
            HOBJECT format = 0;
            if (line.rfind(header, 0) != 0 || !Number(line.substr(header.size()), &format))
                return where + "not a tw dump: it begins \"" + ShownShort(line, 40) +
                       "\", a dump with \"tw-dump " + std::to_string(DUMP_FORMAT) + "\"";
            if (format > DUMP_FORMAT)
                return where + "a dump of format " + std::to_string(format) +
                       ", newer than this tw reads (" + std::to_string(DUMP_FORMAT) + ")";
            if (format != DUMP_FORMAT) return where + "not a tw dump format";
            continue;
        }
        // A line cut short can still look right, as "object 12" left from "object 123", so a
        // missing line end is refused, on the end line too.
        if (!lastHadEnd && !line.empty() && !ended)
            return where + "the line has no line end: the dump was cut short";
        if (line.empty() || line[0] == '#') continue;
        if (ended) return where + "text after the end line";
        const std::size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::string value, why;
        // "end " with a trailing blank also has an empty `rest`; the test of `space` is what
        // refuses it.
        if (word == "end" && rest.empty() && space == std::string::npos) {
            ended = true;
            continue;
        }
        if (word == "counter" || word == "object" || word == "setting") {
            // Just the number or key is split off, so the value keeps its blanks: "setting TITLE
            // My Desk" gives "TITLE" and "My Desk".
            const std::size_t second = rest.find(' ');
            const std::string first = rest.substr(0, second);
            rest = second == std::string::npos ? "" : rest.substr(second + 1);
            if (!Unescape(rest, &value, &why)) return where + why;
            if (word == "setting") {
                if (object == nullptr) return where + "a setting before any object";
                if (!IsKey(first))
                    return where + "\"" + ShownShort(first, 40) +
                           "\" is no key (upper-case letters, digits and _)";
                // Strictly ascending keys let one comparison with the last setting catch a
                // repeated key as well as a wrong order.
                if (!object->settings.empty() && object->settings.back().first >= first)
                    return where + "setting " + first + " out of order or twice (by key)";
                object->settings.emplace_back(first, value);
                continue;
            }
            HOBJECT n = 0;
            if (!Number(first, &n))
                return where + "\"" + ShownShort(first, 40) + "\" is no number of 1 to 4294967295";
            if (word == "counter") {
                if (object != nullptr) return where + "a counter after the objects";
                read.counters.emplace_back(value, n);
                continue;
            }
            // Testing the location is enough, since a location is accepted just after a title.
            if (object != nullptr && !sawLocation)
                return where + "the object before has no title or no location";
            if (!handles.insert(n).second) return where + "handle " + first + " twice";
            read.objects.emplace_back();
            // Taken anew after each addition, because growth may move the objects and leave the
            // old pointer dangling.
            object = &read.objects.back();
            object->handle = n;
            object->className = value;
            // Without this reset the new object would pass as complete on the flags of the one
            // before.
            sawTitle = sawLocation = false;
            continue;
        }
        if (word == "id" || word == "title" || word == "location") {
            if (object == nullptr) return where + word + " before any object";
            if (!Unescape(rest, &value, &why)) return where + why;
            if (word == "id") {
                // An object has a title line even when the title is empty, so `sawTitle` fixes the
                // ID's place before it.
                if (!object->objectId.empty() || sawTitle)
                    return where + "an id twice or after the title";
                // An empty ID would look like none, and a second id line would then slip past the
                // check above.
                if (value.empty()) return where + "an empty id";
                if (!ids.insert(value).second)
                    return where + "object ID " + Shown(value) + " twice";
                object->objectId = value;
            } else if (word == "title") {
                if (sawTitle) return where + "a title twice";
                sawTitle = true;
                object->title = value;
            } else {
                if (sawLocation || !sawTitle) return where + "a location twice or before the title";
                sawLocation = true;
                object->location = value;
            }
            continue;
        }
        return where + "\"" + ShownShort(line, 40) + "\" is no line of a tw dump";
    }
    if (number == 0) return "line 1: an empty file is no tw dump";
    // The check at each object line covers the object before it; the last one has no successor and
    // is checked here.
    if (object != nullptr && !sawLocation)
        return "line " + std::to_string(number) + ": the last object has no title or no location";
    if (!ended)
        return "line " + std::to_string(number) +
               ": the dump ends without its end line: it was cut short";
    // Reached when every check has passed, so the caller gets counters and objects together or not
    // at all.
    snapshot->counters.swap(read.counters);
    snapshot->objects.swap(read.objects);
    return "";
}
