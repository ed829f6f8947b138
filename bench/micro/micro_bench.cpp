// Each routine beside the standard routine that does the nearest job:
//   ParseTime("12/25/95 14:30:15")   strptime("%m/%d/%y %H:%M:%S") + timegm
//   ParseDuration("1w 2d 3h 4m 5s")  strptime("%d %H:%M:%S") on "2 03:04:05"
//   FormatThousands(-2147483648)     snprintf("%d")
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>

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

} // namespace

BENCHMARK_MAIN();
