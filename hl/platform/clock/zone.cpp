// The user's own time zone, kept apart from the process's TZ entry.
//
// The standard library converts with one process-wide zone, the one the TZ
// entry of the environment names when tzset() reads it. Once the library has
// put "TZ=GMT" there, that zone is GMT. To convert in the user's zone anyway,
// the remembered TZ value is put back (or the entry removed when there was
// none), the zone re-read, localtime_r asked, and the entry restored as it
// stood and re-read again.
//
// Re-reading a zone costs file reads, so what is learnt is kept: the zone's
// changes are read once (LoadZoneChanges: its transitions, leap seconds and
// rules), and for a moment not yet covered one switch of the zone takes the
// stretch around it that no change crosses and checks it against localtime_r
// at both of its ends and at the moment itself: the fields there must be the
// host time moved by one and the same distance. Every later moment inside a
// checked stretch is converted by arithmetic alone. A stretch that fails the
// check (a leap second itself, 23:59:60), and every moment of a zone whose
// changes cannot be told, is converted by localtime_r each time.
// Outside a conversion the environment and the runtime's zone stay as the
// caller left them.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <hl/platform/clock/clock.h>
#include <hl/platform/clock/zone.h>
#include <hl/platform/os2.h>

namespace hl_internal::clock {
namespace {

constexpr size_t MAX_SPANS = 64;
// Moments beyond about 34,000 years either way are converted directly.
constexpr int64_t SPAN_LIMIT = int64_t(1) << 40;

struct ZoneEntry {
    bool remembered = false;
    std::optional<std::string> tz; // unset: the host's default zone
    bool changesRead = false;
    bool changesKnown = false;
    ZoneChanges changes;
};

// Host seconds first..last, whose wall clock is host time plus `distance`;
// `offset` is the zone's UTC offset over them.
struct Span {
    int64_t first;
    int64_t last;
    int64_t distance;
    long offset;
};

ZoneEntry& UserZone() {
    static ZoneEntry zone;
    return zone;
}

std::vector<Span>& KnownSpans() {
    static std::vector<Span> spans;
    return spans;
}

std::optional<std::string> CurrentTz() {
    const char* value = std::getenv("TZ");
    if (!value) return std::nullopt;
    return std::string(value);
}

void PutTz(const std::optional<std::string>& value) {
    if (value)
        setenv("TZ", value->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

// Runs `work` with the user's zone in force in the runtime.
template <class Work> void InUserZone(Work work) {
    const std::optional<std::string> now = CurrentTz();
    const std::optional<std::string>& user = UserZone().tz;
    if (now == user) {
        tzset();
        work();
        return;
    }
    PutTz(user);
    work();
    PutTz(now);
}

// Seconds of the wall clock `fields` since 1970-01-01 00:00:00 on that clock.
int64_t WallSeconds(const std::tm& fields) {
    return hl_internal::clock::DaysFromCivil(fields.tm_year + 1900LL, fields.tm_mon + 1,
                                             fields.tm_mday) *
               86400 +
           fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec;
}

// With the user's zone in force: whether `host` shows the wall clock host
// plus `distance`, second for second, with UTC offset `offset`.
bool ShowsDistance(int64_t host, int64_t distance, long offset) {
    const std::time_t when = static_cast<std::time_t>(host);
    std::tm fields{};
    if (!localtime_r(&when, &fields) || fields.tm_gmtoff != offset || fields.tm_sec > 59)
        return false;
    return WallSeconds(fields) == host + distance;
}

// With the user's zone in force: the checked stretch around `host`, or
// false when there is none (`fields` then holds the host's own answer, or the
// host refuses the moment when `converted` is false).
bool FindSpan(int64_t host, const ZoneChanges& changes, Span& span, std::tm& fields,
              bool& converted) {
    const std::time_t when = static_cast<std::time_t>(host);
    converted = localtime_r(&when, &fields) != nullptr;
    if (!converted || fields.tm_sec > 59) return false;
    span.offset = fields.tm_gmtoff;
    span.distance = WallSeconds(fields) - host;
    changes.StretchAround(host, span.first, span.last);
    return ShowsDistance(span.first, span.distance, span.offset) &&
           ShowsDistance(span.last, span.distance, span.offset);
}

// The broken-down fields of the wall clock `wall` (seconds since
// 1970-01-01 00:00:00 on that clock).
void FillFields(int64_t wall, long offset, std::tm& fields) {
    fields = std::tm{};
    hl_internal::clock::FillCalendarFields(wall, fields);
    fields.tm_gmtoff = offset;
}

// The zone's changes, read at the first need; null when they cannot be told.
const ZoneChanges* UserZoneChanges() {
    ZoneEntry& zone = UserZone();
    if (!zone.changesRead) {
        zone.changesKnown = LoadZoneChanges(zone.tz, zone.changes);
        zone.changesRead = true;
    }
    return zone.changesKnown ? &zone.changes : nullptr;
}

} // namespace

void RememberUserZone() {
    ZoneEntry& zone = UserZone();
    if (zone.remembered) return;
    zone.tz = CurrentTz();
    zone.remembered = true;
}

bool UserWallClock(int64_t hostSeconds, std::tm& fields) {
    RememberUserZone();
    const ZoneChanges* changes = UserZoneChanges();
    if (!changes || hostSeconds <= -SPAN_LIMIT || hostSeconds >= SPAN_LIMIT) {
        bool ok = false;
        const std::time_t when = static_cast<std::time_t>(hostSeconds);
        InUserZone([&] { ok = localtime_r(&when, &fields) != nullptr; });
        return ok;
    }
    std::vector<Span>& spans = KnownSpans();
    for (const Span& span : spans) {
        if (span.first <= hostSeconds && hostSeconds <= span.last) {
            FillFields(hostSeconds + span.distance, span.offset, fields);
            return true;
        }
    }
    Span found{};
    bool checked = false, converted = false;
    InUserZone([&] { checked = FindSpan(hostSeconds, *changes, found, fields, converted); });
    if (!checked) return converted;
    if (spans.size() >= MAX_SPANS) spans.erase(spans.begin());
    spans.push_back(found);
    FillFields(hostSeconds + found.distance, found.offset, fields);
    return true;
}

} // namespace hl_internal::clock

void hl_internal::clock::SetZoneGmt() {
    hl_internal::clock::RememberUserZone();
    setenv("TZ", "GMT", 1);
    tzset();
}
