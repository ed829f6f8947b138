// Date and time: the time value in a GMT frame, calendar records and packed
// file stamps, time expressions, period arithmetic and formatting.
//
// A time value is a signed 32-bit count of seconds since 1970-01-01 00:00:00
// counted on the wall clock as though it were GMT: the user's clock reading
// (DosGetDateTime) is taken field by field, and no zone offset or
// daylight-saving shift is ever applied. A time value converted back gives
// the same wall-clock fields, and a packed file stamp survives the round trip
// (to its two seconds). -1 is the error value of every conversion. Valid
// values run from EARLIEST_TIME (1980-01-01 08:00:00) through LATEST_TIME
// (2037-12-31 23:59:59).
//
// Every operation that converts, reads the clock or aligns on calendar
// boundaries first calls SwitchToGmt, which puts "TZ=GMT" into the process
// environment once. Pure arithmetic (TextToPackedDate, ComparePackedDates,
// FinerPeriod, CoarserPeriod, RoundUpToMultiple, QuotRem, InRange) does not.
//
// Arithmetic never overflows: sums and products are formed exactly and a
// result outside 32 bits is handled as each routine says. Numbers read from
// texts saturate at the 32-bit range ("99999999999" reads as 2147483647), as
// a 32-bit runtime's conversion gives.
//
// Texts are the callers'; a null text counts as the empty text. The routines
// are for one thread at a time: the GMT switch, the clock and the
// module-owned buffers of the formatting routines are process-wide.
#pragma once

#include <cstddef>
#include <cstdint>

#include <hl/platform/os2.h>

typedef int32_t TimeValue;

// ---------------------------------------------------------------------------
// Time base and calendar conversions
// ---------------------------------------------------------------------------
constexpr TimeValue EARLIEST_TIME = 315561600; // 1980-01-01 08:00:00
constexpr TimeValue LATEST_TIME = 2145916799;  // 2037-12-31 23:59:59

// 0 when the process starts, 1 once SwitchToGmt has run.
extern int GmtSwitched;

// Puts "TZ=GMT" into the process environment (replacing any TZ entry) and
// makes the runtime re-read its zone, then sets GmtSwitched to 1. Does
// nothing when GmtSwitched is already 1. The user's own zone stays the one
// DosGetDateTime and the file stamps answer in.
void SwitchToGmt();

// The calendar record: the fields of the standard library's broken-down
// time, in the same order.
struct CalendarRecord {
    int32_t tm_sec;   // 0-59
    int32_t tm_min;   // 0-59
    int32_t tm_hour;  // 0-23
    int32_t tm_mday;  // 1-31
    int32_t tm_mon;   // 0-11, 0 = January
    int32_t tm_year;  // years since 1900 (80 = 1980)
    int32_t tm_wday;  // 0-6, 0 = Sunday
    int32_t tm_yday;  // 0-365, 0 = 1 January
    int32_t tm_isdst; // always 0 in the GMT frame
};
static_assert(sizeof(CalendarRecord) == 36);

// Fills `record` with the calendar fields of `t` and returns t; -1 for t
// below EARLIEST_TIME, with the record left untouched.
//   315561600 => 1980-01-01 08:00:00, weekday 2, day of year 0
//   315561599 => -1
TimeValue TimeToCalendar(TimeValue t, CalendarRecord& record);

// The time value of the record's second, minute, hour, day and month and
// year fields (weekday, day of year and daylight flag are not read).
// A month outside 0..11 is carried into the year first; the year must then
// lie in 1970..2037 (70..137), else -1 and the record is left untouched.
// Day, hour, minute and second are added linearly (day 0 is the last day of
// the month before, hour 24 midnight of the next day). The record is then
// rewritten with the normalised fields of the moment, weekday and day of
// year included, also when the result is refused: -1 for a moment before
// EARLIEST_TIME or past the 32-bit range.
//   1995-12-25 00:00:00 => 819849600     1980-01-01 07:59:59 => -1
//   31 April 1995 => the value of 1 May 1995, record day 1, month 4
//   month 12 of year 137 => 2038 => -1
TimeValue CalendarToTime(CalendarRecord& record);

// The time value of a packed stamp (CalendarToTime's rules, so an all-zero
// stamp or one before EARLIEST_TIME gives -1; month 13 or 31 April carry).
//   1995-12-25 (day 25, month 12, year 15), 10:30:14 => 819887414
TimeValue PackedToTime(FDATE date, FTIME time);

// Writes the packed date and time of `t` into whichever of `date` and `time`
// is given (all 16 bits of each); an odd second is stored as the even one
// below it. A value before 1980-01-01 00:00:00, negative values included,
// has no packed form and writes all-zero fields. Always 1.
//   10:30:15 => hours 10, minutes 30, twosecs 7
int TimeToPacked(TimeValue t, FDATE* date, FTIME* time);

// Orders two packed dates: the difference of the first differing field
// (years, then months, then days); its sign is what counts.
//   1995-12-31 vs 1996-01-01 => -1      1995-03-10 vs 1995-03-08 => 2
int ComparePackedDates(FDATE a, FDATE b);

// t minus the time value of the stamp: the seconds from the stamp to t,
// negative when the stamp is later. A stamp PackedToTime refuses counts as
// its error value -1, so the age is t + 1. The difference is taken modulo
// 2^32 when it leaves the 32-bit range.
TimeValue PackedAge(TimeValue t, FDATE date, FTIME time);

// The time value of the last-access stamp of `path` (an OS/2 path), read with
// DosQueryPathInfo. -1 when the path cannot be queried, and for a stamp
// before EARLIEST_TIME, from 2038 on, or empty (a volume that keeps none).
TimeValue FileAccessTime(const char* path);

// Reads "month day year" (three unsigned decimal numbers, white space
// skipped before each, separated by runs of "/", "-", "," and ".") into a
// packed date: day AND 0x1F, month AND 0x0F, (year - 80) AND 0x7F. No field
// is tested; fields that were not read are 0. A "-" or "+" may lead a
// number after its white space ("-1" reads as 4294967295, so "-1/1/95" has
// month 15 and "12/ -7/95" day 25); a "-" right after a number separates.
//   "12/25/95" => day 25, month 12, year 15     "1/1/00" => year 48
//   "12-25"    => day 25, month 12, year 0      "12 / 25" => month 12 only
FDATE TextToPackedDate(const char* text);

// ---------------------------------------------------------------------------
// Period arithmetic
// ---------------------------------------------------------------------------
constexpr int32_t PERIOD_MINUTE = 60;
constexpr int32_t PERIOD_HOUR = 3600;
constexpr int32_t PERIOD_DAY = 86400;
constexpr int32_t PERIOD_WEEK = 604800;
constexpr int32_t PERIOD_MONTH = 2592000;    // 30 days; the calendar month where aligned
constexpr int32_t PERIOD_YEAR = 31536000;    // 365 days; the calendar year where aligned
constexpr int32_t PERIOD_DECADE = 315360000; // the top of the ladder

// 1970-02-01 00:00:00, a Sunday: as PeriodStart's offset, weeks begin on
// Sunday. With offset 0 they begin on Thursday.
constexpr TimeValue WEEK_ANCHOR = 2678400;

// The period of the ladder just below `d` (at most d): 60 => 1, 61 => 60,
// 0 and negative => 1, 315360000 => 31536000, above 315360000 => 0.
int32_t FinerPeriod(int32_t d);

// The period of the ladder just above `d` (more than d): 60 => 3600,
// -5 => 60, 315359999 => 315360000, 315360000 or more => 0.
int32_t CoarserPeriod(int32_t d);

// The start of the period P that holds t. P 0 gives t. P below PERIOD_MONTH
// (negative P too): t - ((t - offset) remainder P), the remainder taking the
// sign of t - offset. P from PERIOD_MONTH up to below PERIOD_YEAR: 00:00:00
// on the first of t's calendar month; PERIOD_YEAR or more: 00:00:00 on
// 1 January; the offset plays no part there, and -1 comes back when t or the
// boundary lies before EARLIEST_TIME (any moment of January 1980 for a month,
// of 1980 for a year).
//   Wed 1995-12-27 15:30:00, PERIOD_WEEK, WEEK_ANCHOR => Sun 1995-12-24 00:00
//   same, PERIOD_WEEK, 0 => Thu 1995-12-21 00:00
//   same, PERIOD_DECADE, 0 => 1995-01-01 00:00
// A result outside 32 bits is taken modulo 2^32.
TimeValue PeriodStart(TimeValue t, int32_t P, int32_t offset);

// The number of periods P from t0 to t1:
//   P 0                        => 0
//   P at most PERIOD_WEEK      => (t1 - t0) / P, truncated
//   P exactly PERIOD_MONTH     => calendar months: (year1 - year0) * 12 +
//                                 (month1 - month0), whatever the days
//   P from PERIOD_YEAR up      => calendar years (year1 - year0, whatever the
//                                 day) / (P / PERIOD_YEAR), truncated
//   any other P                => (t1 - t0) / P, truncated
// The calendar forms give 0 when either time is below EARLIEST_TIME; a
// quotient outside 32 bits is taken modulo 2^32.
//   1995-02-01 00:00, PERIOD_MONTH, 1995-01-31 23:00 => 1
//   2005-06-01, PERIOD_DECADE, 1995-12-31 => 1
int32_t PeriodsBetween(TimeValue t1, int32_t P, TimeValue t0);

// Whole days from t0 to t1, truncated: (t1 - t0) / 86400.
//   t, t + 86399 => 0      t + 86400, t => -1
int32_t DaysBetween(TimeValue t0, TimeValue t1);

// v rounded up to a multiple of m: m 0 gives v; a negative m gives
// m * (v / m); otherwise m * (v / m), plus m when that is not v.
//   (7, 5) => 10   (10, 5) => 10   (7, 0) => 7   (7, -5) => 5
//   (-5, 3) => 0   (-6, 3) => -6
// A result outside 32 bits is taken modulo 2^32.
int32_t RoundUpToMultiple(int32_t v, int32_t m);

struct QuotRemPair {
    int32_t quot;
    int32_t rem;
};

// (n / d, n remainder d), truncating toward zero; (0, 0) for d 0.
//   (7, 2) => (3, 1)   (-7, 2) => (-3, -1)   (INT32_MIN, -1) => (INT32_MIN, 0)
QuotRemPair QuotRem(int32_t n, int32_t d);

// The week of the year of t: weeks begin on Sunday and the days before the
// year's first Sunday are week 0 (strftime's "%U"). -1 below EARLIEST_TIME.
//   Tue 1980-01-01 => 0     Sun 1980-01-06 => 1     Sun 1995-12-31 => 53
int32_t WeekOfYear(TimeValue t);

// ---------------------------------------------------------------------------
// Time expressions
// ---------------------------------------------------------------------------
// The longest expression text read: longer texts are read as their first
// TIME_TEXT_MAX characters.
constexpr size_t TIME_TEXT_MAX = 79;

// ParseTime flag: a time of day is placed on the current day.
constexpr unsigned TIME_ON_TODAY = 1;

// The exception base of the library. szText holds a terminated message of
// at most EXCEPTION_TEXT_SIZE - 1 characters; a CException of its own holds
// the empty text. Besides GetText the destructor is virtual, so that an
// exception object deleted through a CException pointer is destroyed whole.
constexpr size_t EXCEPTION_TEXT_SIZE = 80;
class CException {
  public:
    CException();
    virtual ~CException() = default;
    // The address of szText.
    virtual const char* GetText() const;
    char szText[EXCEPTION_TEXT_SIZE];
};

// A time field out of range. The message is "Time Error: " followed by the
// text, a blank and the code, cut to EXCEPTION_TEXT_SIZE - 1 characters.
//   (-1, "13/1/95") => "Time Error: 13/1/95 -1"     (-1, "") => "Time Error:  -1"
class CTimeException : public CException {
  public:
    CTimeException(int32_t code, const char* text);
    const char* GetText() const override;
};

// The moment `text` names (its first TIME_TEXT_MAX characters):
// 1. a relative expression (ParseRelativeTime with the current time as base)
//    when that gives a value other than 0;
// 2. else, for a text shorter than 10 characters holding ":", a time of day:
//    up to three numbers hours, minutes, seconds (any run of non-digits
//    separates; missing ones are 0, none is range-tested) giving
//    h * 3600 + m * 60 + s seconds since midnight, or with TIME_ON_TODAY
//    that time of day on the current day; -1 when the sum leaves 32 bits;
// 3. else an absolute date "month day year [hour [minute [second]]]" (any
//    run of non-digits separates; missing numbers are 0): month 1..12,
//    day 1..31, hour 0..23, minute 0..59 and second 0..59 are required, else
//    CTimeException(-1, text) is thrown; the year is taken modulo 100 (95
//    and 1995 are 1995, 2005 is 1905) and the result is CalendarToTime's,
//    -1 for years outside 1980..1999 and before EARLIEST_TIME.
//   "12/25/95" => 819849600     "12-25-95 14:30" => 819901800
//   "10:30" => 37800            "1/1/2000" => -1     "13/1/95" throws
//   "2/30/95" => 2 March 1995   "5" throws "Time Error: 5 -1"
TimeValue ParseTime(const char* text, unsigned flags);

// A relative expression: keywords found anywhere in the lower-cased text
// (its first TIME_TEXT_MAX characters), in this order, a later one
// overwriting an earlier one: "last" direction -1; "next" +1; "min" unit
// minute; "hour"; "week"; "day"; "today" align; "tom" +1, align, day;
// "yest" -1, align, day; "mon" month (2592000 s); "year" year (31536000 s);
// "now" gives the current time at once; "start" and "this" align.
// Without a unit the result is 0 (not a relative expression). Otherwise
// t = base + unit * direction - N * unit, where N is the number after the
// first "-" (0 without digits), and with align t = PeriodStart(t, unit,
// WEEK_ANCHOR). A base of 0 means the current time. -1 when base + the
// steps leaves the 32-bit range.
//   "yesterday" => 00:00 of the day before     "next week" => T + 604800
//   "this week" => 00:00 of the last Sunday    "last -3 days" => T - 4 days
//   "next monday" => T + 2592000 ("mon" comes after "day")    "10:30" => 0
TimeValue ParseRelativeTime(const char* text, TimeValue base);

// The period `text` (its first TIME_TEXT_MAX characters) names: by the count
// of numbers in it (read as by ParseTime's absolute form; none for an empty
// or blank text) 2 => 60, 3 => 86400, 4 => 3600, 5 => 60;
// otherwise v = ParseTime(text, 0) (its exception passes) and the first of:
// (v - WEEK_ANCHOR) a multiple of 31536000 => 31536000, of 2592000 =>
// 2592000, of 604800 => 604800; v a multiple of 86400, 3600, 60 => that;
// else 1.
//   "12/25/95" => 86400   "12/25/95 10" => 3600   "10:30" => 60
//   "12/25/95 10:30:15" => 1   "12/24/95 0:0:0" (a Sunday) => 604800
int32_t TimeGranularity(const char* text);

// The sum of "number unit" steps ("1w 2d 3h 4m 5s", white space allowed
// around the number): w 604800, d 86400, h 3600, m 60, s 1 (either case),
// any other character a day. The sum ends where no number can be read, and
// at a number with no unit character after it (that number is not added).
// The sum saturates at the 32-bit range.
//   "1h30m" => 5400   "2x" => 172800   "-1h" => -3600   "h5" => 0
//   "5 hours 30 minutes" => 18000   "3d 5" => 259200
int32_t ParseDuration(const char* text);

// 1 when low <= value <= high, else 0.
int InRange(int32_t low, int32_t value, int32_t high);

// ---------------------------------------------------------------------------
// Formatting
// ---------------------------------------------------------------------------
// FormatTime texts hold at most FORMAT_TIME_MAX characters; a caller's
// buffer holds FORMAT_TIME_MAX + 1 bytes or more.
constexpr size_t FORMAT_TIME_MAX = 19;
constexpr size_t FORMAT_TIME_AREA = 24;
constexpr const char* FORMAT_TIME_FALLBACK = "00/00/00-00:00:00";

// The longest FormatDurationWords text of any 32-bit duration is 52
// characters (INT32_MIN: "-3550 Week  -05 Day   -03 Hour  -14 Min   -08 Sec   ").
constexpr size_t FORMAT_DURATION_WORDS_AREA = 53;
// The longest FormatDurationClock text is 15 characters ("-596523:-34:-08").
constexpr size_t FORMAT_DURATION_CLOCK_AREA = 24;

// SerialName: a stem holds at most SERIAL_STEM_AREA - 1 characters, and the
// longest name is the stem, ".", ten digits and the terminator.
constexpr size_t SERIAL_STEM_AREA = 260;
constexpr size_t SERIAL_NAME_AREA = SERIAL_STEM_AREA + 11;

// `t` formatted by the strftime-style `pattern` into `buffer` (or the
// module-owned buffer when null, overwritten by the next such call) and the
// buffer returned. A t in 0..86399 is a time of day, formatted "%H:%M:%S"
// whatever the pattern. FORMAT_TIME_FALLBACK for a value TimeToCalendar
// refuses, and for a text longer than FORMAT_TIME_MAX characters or empty.
// At most FORMAT_TIME_MAX + 1 bytes are written.
//   819849600, "%m/%d/%y" => "12/25/95"     37800, "%Y" => "10:30:00"
//   819849600, "%A %d %B %Y %H:%M" => "00/00/00-00:00:00" (29 characters)
char* FormatTime(TimeValue t, const char* pattern, char* buffer = nullptr);

// The serial name of `name` for t: the part of `name` before its first "."
// (cut to SERIAL_STEM_AREA - 1 characters; empty when the name is empty or
// begins with "."), a "." and k + 1 with at least three digits, where the
// cycle of P * n seconds starts at PeriodStart(t, P * n, 0) and
// k = PeriodsBetween(t, P, cycle start). A P * n beyond 32 bits counts as
// the nearest 32-bit value; k + 1 is printed as an unsigned 32-bit number.
// `out` must hold the stem and 5 bytes more (up to 12 when k + 1 passes 999;
// SERIAL_NAME_AREA always does). Returns out.
//   "APP.LOG", t = Wed 1995-12-27 15:30:00, P 86400, n 7 => "APP.007"
//   same, P 2592000, n 13 => "APP.012"     "D:\\MY.DIR\\APP.LOG" => "D:\\MY.007"
//   "" and ".LOG" => ".007"
char* SerialName(const char* name, char* out, TimeValue t, int32_t P, int32_t n);

// Duration `d` in words: for weeks, days, hours, minutes and seconds (each
// split with QuotRem, so all counts of a negative d are 0 or negative) whose
// count is not 0, the count with at least two digits, a blank, the unit word
// ("Week ", "Weeks", "Day  ", "Days ", "Hour ", "Hours", "Min  ", "Mins ",
// "Sec  ", "Secs "; the plural above 1) and a blank. Into `buffer` (it must
// hold the text; FORMAT_DURATION_WORDS_AREA always does) or, when null, the
// module-owned buffer of FORMAT_DURATION_WORDS_AREA bytes.
//   90061 => "01 Day   01 Hour  01 Min   01 Sec   "
//   -90 => "-01 Min   -30 Sec   "      0 => ""
char* FormatDurationWords(int32_t d, char* buffer = nullptr);

// Duration `d` as a clock: hours right-aligned in four columns with a blank
// for the sign, ":", minutes and seconds with at least two digits each.
// Into `buffer` (FORMAT_DURATION_CLOCK_AREA bytes always do) or, when null,
// the module-owned buffer.
//   3725 => "   1:02:05"   100000 => "  27:46:40"   -3725 => "  -1:-02:-05"
char* FormatDurationClock(int32_t d, char* buffer = nullptr);
