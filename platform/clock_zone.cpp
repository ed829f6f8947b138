// The user's own time zone, kept apart from the process's TZ entry.
//
// The standard library converts with one process-wide zone, the one the TZ
// entry of the environment names when tzset() reads it. Once the library has
// put "TZ=GMT" there, that zone is GMT. To convert in the user's zone anyway,
// the remembered TZ value is put back (or the entry removed when there was
// none), the zone re-read, localtime_r asked, and the entry restored as it
// stood and re-read again. The zone's own rules answer for the very moment
// asked about, so every daylight-saving change is right; an offset captured
// once would not be.
//
// Re-reading a zone costs file reads, so the offsets learnt are kept: on a
// moment not yet covered, one switch of the zone finds the span of host
// seconds around it over which the user's UTC offset stays the same (probing
// a day at a time, up to PROBE_DAYS each way, and bisecting to the second at
// a change), and every later moment inside a known span is converted by
// arithmetic alone. This assumes the offset changes at most once between two
// probes a day apart, as zones do.
// Outside a conversion the environment and the runtime's zone stay as the
// caller left them.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <hl/platform/clock_internal.h>
#include <hl/platform/internal.h>
#include <hl/platform/os2.h>

namespace hl_internal::clockzone {
namespace {

constexpr int64_t DAY = 86400;
constexpr int PROBE_DAYS = 400;
constexpr size_t MAX_SPANS = 64;
// Moments beyond about 34,000 years either way are converted directly.
constexpr int64_t SPAN_LIMIT = int64_t(1) << 40;

struct ZoneEntry {
    bool remembered = false;
    std::optional<std::string> tz; // unset: the host's default zone
};

// Host seconds first..last, all with the UTC offset `offset`.
struct Span {
    int64_t first;
    int64_t last;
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

bool OffsetAt(int64_t host, long& offset) {
    const std::time_t when = static_cast<std::time_t>(host);
    std::tm fields{};
    if (!localtime_r(&when, &fields)) return false;
    offset = fields.tm_gmtoff;
    return true;
}

// The last second reached from `from` going `step` (a day, either way)
// before the offset changes from `offset`, PROBE_DAYS days at most.
int64_t SpanEnd(int64_t from, int64_t step, long offset) {
    int64_t same = from;
    for (int i = 0; i < PROBE_DAYS; ++i) {
        const int64_t next = same + step;
        long other = 0;
        if (!OffsetAt(next, other)) return same;
        if (other != offset) {
            int64_t kept = same, changed = next; // bisect between them
            while (kept - changed > 1 || changed - kept > 1) {
                const int64_t middle = kept + (changed - kept) / 2;
                if (OffsetAt(middle, other) && other == offset)
                    kept = middle;
                else
                    changed = middle;
            }
            return kept;
        }
        same = next;
    }
    return same;
}

// With the user's zone in force: the span around `host`.
bool FindSpan(int64_t host, Span& span) {
    if (!OffsetAt(host, span.offset)) return false;
    span.last = SpanEnd(host, DAY, span.offset);
    span.first = SpanEnd(host, -DAY, span.offset);
    return true;
}

// The broken-down fields of the wall clock `wall` (seconds since
// 1970-01-01 00:00:00 on that clock).
void FillFields(int64_t wall, long offset, std::tm& fields) {
    fields = std::tm{};
    hl_internal::PlatformFillCalendarFields(wall, fields);
    fields.tm_gmtoff = offset;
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
    if (hostSeconds <= -SPAN_LIMIT || hostSeconds >= SPAN_LIMIT) {
        bool ok = false;
        const std::time_t when = static_cast<std::time_t>(hostSeconds);
        InUserZone([&] { ok = localtime_r(&when, &fields) != nullptr; });
        return ok;
    }
    std::vector<Span>& spans = KnownSpans();
    for (const Span& span : spans) {
        if (span.first <= hostSeconds && hostSeconds <= span.last) {
            FillFields(hostSeconds + span.offset, span.offset, fields);
            return true;
        }
    }
    Span found{};
    bool ok = false;
    InUserZone([&] { ok = FindSpan(hostSeconds, found); });
    if (!ok) return false;
    if (spans.size() >= MAX_SPANS) spans.erase(spans.begin());
    spans.push_back(found);
    FillFields(hostSeconds + found.offset, found.offset, fields);
    return true;
}

} // namespace hl_internal::clockzone

void hl_internal::PlatformSetZoneGmt() {
    hl_internal::clockzone::RememberUserZone();
    setenv("TZ", "GMT", 1);
    tzset();
}
