// Where the user's zone may change the wall clock's distance from host time:
// read from the zone as the host's runtime finds it (a compiled zone file,
// its leap seconds and its closing rule, or a rule text in TZ), so that the
// stretches of the clock cache end exactly where the zone changes, however
// short its daylight-saving time.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <hl/platform/clock/clock.h>
#include <hl/platform/clock/zone.h>

namespace hl_internal::clock {
namespace {

constexpr int64_t DAY = 86400;
constexpr int64_t WINDOW = 400 * DAY; // a stretch reaches this far at most
constexpr size_t MAX_ZONE_FILE = 1 << 20;

// ---------------------------------------------------------------------------
// Rule texts: "std offset [dst [offset] ,start[/time],end[/time]]"
// ---------------------------------------------------------------------------

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A zone name: three letters or more, or "<...>" of three characters or more.
bool ParseName(const char*& p) {
    const char* start = p;
    while (IsAlpha(*p))
        ++p;
    if (p - start >= 3) return true;
    p = start;
    if (*p++ != '<') return false;
    start = p;
    while (IsAlpha(*p) || IsDigit(*p) || *p == '+' || *p == '-')
        ++p;
    if (*p != '>' || p - start < 3) return false;
    ++p;
    return true;
}

// "[+-]hh[:mm[:ss]]" as seconds, the sign applied.
bool ParseClock(const char*& p, long& seconds) {
    int sign = 1;
    if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1 : 1;
    if (!IsDigit(*p)) return false;
    long parts[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != ':' || !IsDigit(p[1])) break;
            ++p;
        }
        long value = 0;
        for (int digits = 0; IsDigit(*p) && digits < 3; ++digits)
            value = value * 10 + (*p++ - '0');
        parts[i] = value;
    }
    seconds = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

bool ParseNumber(const char*& p, int& value) {
    if (!IsDigit(*p)) return false;
    value = 0;
    for (int digits = 0; IsDigit(*p) && digits < 4; ++digits)
        value = value * 10 + (*p++ - '0');
    return true;
}

bool ParseDate(const char*& p, ZoneChanges::Date& date) {
    date.time = 2 * 3600;
    if (*p == 'J') {
        ++p;
        date.kind = ZoneChanges::Date::JULIAN_NO_LEAP;
        if (!ParseNumber(p, date.day) || date.day < 1 || date.day > 365) return false;
    } else if (*p == 'M') {
        ++p;
        date.kind = ZoneChanges::Date::MONTH_WEEK_DAY;
        if (!ParseNumber(p, date.month) || *p++ != '.' || !ParseNumber(p, date.week) ||
            *p++ != '.' || !ParseNumber(p, date.day))
            return false;
        if (date.month < 1 || date.month > 12 || date.week < 1 || date.week > 5 || date.day > 6)
            return false;
    } else {
        date.kind = ZoneChanges::Date::DAY_OF_YEAR;
        if (!ParseNumber(p, date.day) || date.day > 365) return false;
    }
    if (*p == '/') {
        ++p;
        long time = 0;
        if (!ParseClock(p, time)) return false;
        date.time = time;
    }
    return true;
}

// A rule text with daylight-saving time must name its dates here: without
// them the runtime takes them from elsewhere, and the zone counts as unknown.
bool ParseRule(const char* p, ZoneChanges::Rule& rule) {
    long west = 0;
    if (!ParseName(p) || !ParseClock(p, west)) return false;
    rule.standardEast = -west;
    if (*p == '\0') {
        rule.daylight = false;
        return true;
    }
    if (!ParseName(p)) return false;
    rule.daylight = true;
    rule.daylightEast = rule.standardEast + 3600;
    if (*p != ',' && *p != '\0') {
        if (!ParseClock(p, west)) return false;
        rule.daylightEast = -west;
    }
    if (*p++ != ',' || !ParseDate(p, rule.start) || *p++ != ',' || !ParseDate(p, rule.end))
        return false;
    return *p == '\0';
}

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int64_t year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Host seconds of the change `date` in `year`, on a wall clock `east` seconds
// ahead of host time before the change.
int64_t ChangeTime(const ZoneChanges::Date& date, int64_t year, long east) {
    int64_t day = clock::DaysFromCivil(year, 1, 1);
    switch (date.kind) {
    case ZoneChanges::Date::JULIAN_NO_LEAP:
        day += date.day - 1 + (date.day >= 60 && IsLeapYear(year) ? 1 : 0);
        break;
    case ZoneChanges::Date::DAY_OF_YEAR:
        day += date.day;
        break;
    case ZoneChanges::Date::MONTH_WEEK_DAY: {
        const int64_t first = clock::DaysFromCivil(year, date.month, 1);
        const int weekday = static_cast<int>(((first % 7) + 11) % 7); // 1970-01-01 a Thursday
        int mday = (date.day - weekday + 7) % 7;
        for (int w = 1; w < date.week && mday + 7 < DaysInMonth(year, date.month); ++w)
            mday += 7;
        day = first + mday;
        break;
    }
    }
    return day * DAY + date.time - east;
}

// ---------------------------------------------------------------------------
// Compiled zone files
// ---------------------------------------------------------------------------

int64_t BigEndian(const unsigned char* p, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | p[i];
    if (bytes == 4) return static_cast<int32_t>(static_cast<uint32_t>(value));
    return static_cast<int64_t>(value);
}

enum class FileResult { MISSING, READ, BAD };

FileResult ReadFile(const std::string& path, std::string& data) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return FileResult::MISSING;
    data.clear();
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && data.size() <= MAX_ZONE_FILE)
        data.append(chunk, n);
    const bool failed = std::ferror(file) != 0 || data.size() > MAX_ZONE_FILE;
    std::fclose(file);
    return failed ? FileResult::BAD : FileResult::READ;
}

// The changes of a compiled zone file: its transitions, each leap second
// (the second itself is a stretch of its own) and its closing rule.
bool ParseZoneFile(const std::string& data, ZoneChanges& out) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    size_t at = 0;
    for (int block = 0;; ++block) {
        if (data.size() < at + 44 || std::memcmp(bytes + at, "TZif", 4) != 0) return false;
        const char version = static_cast<char>(bytes[at + 4]);
        int64_t counts[6];
        for (int i = 0; i < 6; ++i)
            counts[i] = BigEndian(bytes + at + 20 + 4 * i, 4);
        for (int64_t c : counts)
            if (c < 0 || c > 100000) return false;
        const int64_t isut = counts[0], isstd = counts[1], leaps = counts[2], times = counts[3],
                      types = counts[4], chars = counts[5];
        const int width = block == 0 ? 4 : 8;
        const int64_t size =
            times * width + times + types * 6 + chars + leaps * (width + 4) + isstd + isut;
        at += 44;
        if (static_cast<int64_t>(data.size() - at) < size) return false;
        if (block == 0 && version >= '2') { // the 64-bit block follows
            at += static_cast<size_t>(size);
            continue;
        }
        out.fixed.clear();
        for (int64_t i = 0; i < times; ++i)
            out.fixed.push_back(BigEndian(bytes + at + i * width, width));
        const size_t leapAt = at + static_cast<size_t>(times * width + times + types * 6 + chars);
        for (int64_t i = 0; i < leaps; ++i) {
            const int64_t when = BigEndian(bytes + leapAt + i * (width + 4), width);
            out.fixed.insert(out.fixed.end(), {when, when + 1});
        }
        std::sort(out.fixed.begin(), out.fixed.end());
        out.hasRule = false;
        at += static_cast<size_t>(size);
        if (block > 0 && at < data.size() && bytes[at] == '\n') {
            const size_t end = data.find('\n', at + 1);
            if (end == std::string::npos) return false;
            const std::string footer = data.substr(at + 1, end - at - 1);
            if (!footer.empty()) {
                if (!ParseRule(footer.c_str(), out.rule)) return false;
                out.hasRule = out.rule.daylight;
            }
        }
        return true;
    }
}

} // namespace

bool LoadZoneChanges(const std::optional<std::string>& tz, ZoneChanges& out) {
    out = ZoneChanges{};
    // As the runtime reads TZ: unset is the host's default zone file, empty
    // is UTC, a leading ":" is dropped, a relative name lies in TZDIR (or the
    // zone folder), and a name without a file is a rule text.
    std::string name = tz ? *tz : "/etc/localtime";
    if (tz && tz->empty()) name = "Universal";
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    if (name.empty()) return true; // UTC: no changes
    std::string path = name;
    if (path[0] != '/') {
        const char* dir = std::getenv("TZDIR");
        path = std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + name;
    }
    std::string data;
    switch (ReadFile(path, data)) {
    case FileResult::READ:
        if (ParseZoneFile(data, out)) return true;
        break;
    case FileResult::MISSING:
        if (!tz) return true; // no default zone: UTC
        break;
    case FileResult::BAD:
        return false;
    }
    out = ZoneChanges{};
    if (!ParseRule(name.c_str(), out.rule)) return false;
    out.hasRule = out.rule.daylight;
    return true;
}

void ZoneChanges::StretchAround(int64_t host, int64_t& first, int64_t& last) const {
    first = host - WINDOW;
    last = host + WINDOW;
    auto take = [&](int64_t change) { // a new stretch begins at `change`
        if (change <= host)
            first = std::max(first, change);
        else
            last = std::min(last, change - 1);
    };
    auto after = std::upper_bound(fixed.begin(), fixed.end(), host);
    if (after != fixed.end()) take(*after);
    if (after != fixed.begin()) take(*(after - 1));
    if (!hasRule) return;
    const int64_t year = clock::CivilFromSeconds(host).year;
    for (int64_t y = year - 2; y <= year + 2; ++y) {
        take(ChangeTime(rule.start, y, rule.standardEast));
        take(ChangeTime(rule.end, y, rule.daylightEast));
    }
}

} // namespace hl_internal::clock
