// Checks the platform's clock and file stamps against the host's own
// conversion in the zone of TZ: zone_probe ORDER MOMENTS...
// A moment is host seconds, or FROM:TO:STEP for a run of them. The host's
// answers (localtime_r) are taken first, with TZ as the process started;
// then "TZ=GMT" is put in place, as the library's time routines do, and
// DosGetDateTime and clock::PackHostTime are asked for every moment in
// ORDER: "up" (as given), "down" (the reverse) or "shuffled" (a fixed
// shuffle). Writes "checked N" and a line for each disagreement.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <hl/platform/clock/clock.h>
#include <hl/platform/clock/testing.h>
#include <hl/platform/os2.h>

namespace {

struct Expected {
    int64_t host;
    std::tm fields;
};

void Pack(const std::tm& f, USHORT& date, USHORT& time) {
    const int year = f.tm_year + 1900;
    if (year < 1980 || year > 2107) {
        date = time = 0;
        return;
    }
    const int second = f.tm_sec > 59 ? 59 : f.tm_sec;
    date = static_cast<USHORT>(((year - 1980) << 9) | ((f.tm_mon + 1) << 5) | f.tm_mday);
    time = static_cast<USHORT>((f.tm_hour << 11) | (f.tm_min << 5) | (second / 2));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    std::vector<int64_t> moments;
    for (int i = 2; i < argc; ++i) {
        long long from = 0, to = 0, step = 0;
        if (std::sscanf(argv[i], "%lld:%lld:%lld", &from, &to, &step) == 3 && step > 0) {
            for (long long t = from; t <= to; t += step)
                moments.push_back(t);
        } else {
            moments.push_back(std::strtoll(argv[i], nullptr, 10));
        }
    }
    tzset();
    std::vector<Expected> expected;
    for (int64_t host : moments) {
        Expected e{host, {}};
        const std::time_t when = static_cast<std::time_t>(host);
        if (!localtime_r(&when, &e.fields)) return 3;
        expected.push_back(e);
    }
    hl_internal::clock::SetZoneGmt();
    if (std::strcmp(argv[1], "down") == 0) {
        std::reverse(expected.begin(), expected.end());
    } else if (std::strcmp(argv[1], "shuffled") == 0) {
        std::shuffle(expected.begin(), expected.end(), std::mt19937(14));
    }
    int wrong = 0;
    for (const Expected& e : expected) {
        const std::tm& f = e.fields;
        hl_internal::clock::FixClock(e.host);
        DATETIME dt{};
        const bool clockRight = DosGetDateTime(&dt) == NO_ERROR && dt.year == f.tm_year + 1900 &&
                                dt.month == f.tm_mon + 1 && dt.day == f.tm_mday &&
                                dt.hours == f.tm_hour && dt.minutes == f.tm_min &&
                                dt.seconds == (f.tm_sec > 59 ? 59 : f.tm_sec) &&
                                dt.weekday == f.tm_wday && dt.timezone == -f.tm_gmtoff / 60;
        FDATE date{};
        FTIME time{};
        hl_internal::clock::PackHostTime(e.host, date, time);
        USHORT wantDate = 0, wantTime = 0;
        Pack(f, wantDate, wantTime);
        USHORT gotDate = 0, gotTime = 0;
        std::memcpy(&gotDate, &date, sizeof gotDate);
        std::memcpy(&gotTime, &time, sizeof gotTime);
        const bool stampRight = gotDate == wantDate && gotTime == wantTime;
        if ((!clockRight || !stampRight) && ++wrong <= 5) {
            char text[64];
            std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &f);
            std::printf("%lld: host says %s; clock %04u-%02u-%02u %02u:%02u:%02u%s\n",
                        static_cast<long long>(e.host), text, dt.year, dt.month, dt.day, dt.hours,
                        dt.minutes, dt.seconds, stampRight ? "" : "; stamp differs");
        }
    }
    std::printf("checked %zu\n", expected.size());
    return wrong == 0 ? 0 : 1;
}
