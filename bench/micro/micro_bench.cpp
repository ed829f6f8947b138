// Each routine beside the standard routine that does the nearest job:
//   ParseTime("12/25/95 14:30:15")   strptime("%m/%d/%y %H:%M:%S") + timegm
//   ParseDuration("1w 2d 3h 4m 5s")  strptime("%d %H:%M:%S") on "2 03:04:05"
//   FormatThousands(-2147483648)     snprintf("%d")
//   DosGetDateTime                   clock_gettime + localtime_r
//   clock::PackHostTime (a find     localtime_r
//   record's stamp, 16 moments
//   over two years in turn)
// The clock and the stamps convert in the user's zone after the library put
// "TZ=GMT" into the environment; the zone is TZ as the bench starts
// (Europe/Berlin when unset). The peers run in the user's zone directly.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include <hl/platform/clock/clock.h>
#include <hl/platform/os2.h>

#include <hl/text/cstring.h>
#include <hl/time/datetime.h>

namespace {

void ParseTimeAbsolute(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseTime("12/25/95 14:30:15", 0));
}
BENCHMARK(ParseTimeAbsolute);

void StrptimeAbsolute(benchmark::State& state) {
    for (auto _ : state) {
        struct tm tm = {};
        strptime("12/25/95 14:30:15", "%m/%d/%y %H:%M:%S", &tm);
        benchmark::DoNotOptimize(timegm(&tm));
    }
}
BENCHMARK(StrptimeAbsolute);

void ParseDurationSteps(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ParseDuration("1w 2d 3h 4m 5s"));
}
BENCHMARK(ParseDurationSteps);

void StrptimeDuration(benchmark::State& state) {
    for (auto _ : state) {
        struct tm tm = {};
        benchmark::DoNotOptimize(strptime("2 03:04:05", "%d %H:%M:%S", &tm));
        benchmark::DoNotOptimize(tm);
    }
}
BENCHMARK(StrptimeDuration);

void FormatThousandsMin(benchmark::State& state) {
    char out[FORMAT_THOUSANDS_AREA];
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatThousands(out, -2147483647 - 1));
}
BENCHMARK(FormatThousandsMin);

void SnprintfMin(benchmark::State& state) {
    char out[FORMAT_THOUSANDS_AREA];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%d", -2147483647 - 1));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(SnprintfMin);

// Moments 45 days apart from 2023-01-01 UTC: two years, both DST changes of
// each year between them in a zone that has them.
int64_t Moment(unsigned i) {
    return 1672531200 + static_cast<int64_t>(i % 16) * 45 * 86400 + 3600 * (i % 7);
}

// The user's zone remembered, the environment's TZ put to GMT, as the
// library's first time routine leaves them; the peers get the user's zone.
struct ZoneSetUp {
    ZoneSetUp() {
        if (!std::getenv("TZ")) setenv("TZ", "Europe/Berlin", 1);
        user = std::getenv("TZ");
    }
    void Library() const { hl_internal::clock::SetZoneGmt(); }
    void Peer() const {
        setenv("TZ", user.c_str(), 1);
        tzset();
    }
    std::string user;
};
const ZoneSetUp& Zones() {
    static ZoneSetUp zones;
    return zones;
}

void DosGetDateTimeNow(benchmark::State& state) {
    Zones().Library();
    DATETIME now;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DosGetDateTime(&now));
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(DosGetDateTimeNow);

void LocaltimeNow(benchmark::State& state) {
    Zones().Peer();
    for (auto _ : state) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        struct tm tm;
        benchmark::DoNotOptimize(localtime_r(&ts.tv_sec, &tm));
        benchmark::DoNotOptimize(tm);
    }
}
BENCHMARK(LocaltimeNow);

void PackHostTimeStamps(benchmark::State& state) {
    Zones().Library();
    FDATE date;
    FTIME time;
    unsigned i = 0;
    for (auto _ : state) {
        hl_internal::clock::PackHostTime(Moment(i++), date, time);
        benchmark::DoNotOptimize(date);
        benchmark::DoNotOptimize(time);
    }
}
BENCHMARK(PackHostTimeStamps);

void LocaltimeStamps(benchmark::State& state) {
    Zones().Peer();
    unsigned i = 0;
    for (auto _ : state) {
        const std::time_t when = static_cast<std::time_t>(Moment(i++));
        struct tm tm;
        benchmark::DoNotOptimize(localtime_r(&when, &tm));
        benchmark::DoNotOptimize(tm);
    }
}
BENCHMARK(LocaltimeStamps);

} // namespace

BENCHMARK_MAIN();
