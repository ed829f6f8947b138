// The text module CSTRING: operations on zero-terminated texts.
//
// A text is a zero-terminated array of 8-bit characters, compared by value
// (no locale, no case folding, no multi-byte handling). A length counts the
// characters without the terminator; an area of size N holds N bytes with the
// terminator. Every routine works in place or into an area that the caller
// supplies and sizes, and returns that area (so calls nest) or a number. Only
// DuplicateString allocates. The routines detect no errors: each states what
// its caller must respect.
//
// Groups:
//   primitives      DuplicateString, LastChar, ReverseString, FindBreakPoint,
//                   ReplaceChar, CopyMaxChars, CopyString, CopyToBuffer,
//                   FillToWidth
//   substring edits CollapsePattern, ReplaceFirst, ReplaceRepeated,
//                   ReplaceAll, InsertAt
//   paths           JoinPath, ComposePath
//   numbers         FormatThousands
//   keyed values    GetKeyValue
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Primitives
// ---------------------------------------------------------------------------

// A new block holding a copy of `psz` with its terminator, allocated with
// `new char[]`; the caller releases it with `delete[]`.
//   DuplicateString("abc") => new "abc"      DuplicateString(nullptr) => nullptr
// When the free store cannot supply the block the result is nullptr (no
// exception leaves the routine).
char* DuplicateString(const char* psz);

// Pointer to the last character of `psz` (not null), or to `psz` itself (its
// terminator) when it is empty.
//   LastChar("abc") => &"abc"[2]             LastChar("") => the text itself
char* LastChar(char* psz);
const char* LastChar(const char* psz);

// Reverses `psz` (not null) in place and returns it.
//   "abcd" => "dcba"      "abc" => "cba"      "a" => "a"      "" => ""
char* ReverseString(char* psz);

// Where to break `psz` so that its first part ends at or before `column`:
// the nearest space at or before index `column`, else index `column` itself
// (a hard break). A space at index 0 is never a break point.
//   null or ""                  => nullptr
//   column >= length            => pointer to the last character
//   "hello world", 7 => index 5 (the space)      "hello world", 5 => index 5
//   "hello world", 3 => index 3                  " abc", 2 => index 2
// A negative column (outside the contract) is taken as 0.
char* FindBreakPoint(char* psz, int column);
const char* FindBreakPoint(const char* psz, int column);

// Sets every character of `psz` equal to `from` to `to` and returns how many
// were set. A `from` of 0 never matches. With a `to` of 0 every occurrence up
// to the old terminator is still replaced and counted; the text then ends at
// the first of them.
//   ("x.y.z", '.', '/') => "x/y/z", 2        ("a.b", '.', 0) => "a", 1
int ReplaceChar(char* psz, char from, char to);

// The three copies differ in what their number means:
//   routine        number                 characters copied at most  area
//   CopyMaxChars   count (signed)         count                      count + 1
//   CopyToBuffer   size of the area       size - 1                   size, at least 1
//   CopyString     none                   all                        length + 1

// Copies at most `count` characters of `pszSource` into `pszDest` and
// terminates it; `pszDest` holds count + 1 bytes. Returns `pszDest`.
//   ("abcdef", 3) => "abc"      ("abcdef", 0) => ""      ("ab", 5) => "ab"
// A count of 0 or less leaves the destination empty.
char* CopyMaxChars(char* pszDest, const char* pszSource, int count);

// Copies `pszSource` with its terminator into `pszDest`, front to back, one
// character at a time, so `pszDest` may lie before `pszSource` inside the same
// text (moving a tail toward the front). Returns `pszDest`.
//   CopyString(t, t + 2) on "abcd" => "cd"
char* CopyString(char* pszDest, const char* pszSource);

// Copies `pszSource` into the area `pszDest` of `size` bytes (terminator
// included): at most size - 1 characters, then the terminator. Returns
// `pszDest`.
//   ("abcdef", 3) => "ab"      ("abcdef", 1) => ""      ("ab", 10) => "ab"
//   ("abcdef", 0) => ""
// The terminator is written in every case, so the area holds at least one
// byte even when the size is 0.
char* CopyToBuffer(char* pszDest, const char* pszSource, unsigned size);

// Repeats `pszText` end to end into `pszDest` up to `width` characters;
// `pszDest` holds width + 1 bytes. A text of width characters or more is cut
// to its first width - 1 characters (as CopyToBuffer with size width). An
// empty text gives an empty result. Returns `pszDest`.
//   ("ab", 5) => "ababa"      ("-", 10) => "----------"      ("abcdef", 4) => "abc"
//   ("abc", 3) => "ab"        ("", 5) => ""                  (any, 0) => ""
// width - length is taken as a signed 32-bit number: when it passes INT32_MAX
// (as for a width of UINT_MAX, whose width + 1 bytes no area holds) the text
// is only copied as by CopyToBuffer with size width, and nothing more is
// written.
//   ("ab", UINT_MAX) => "ab"
char* FillToWidth(char* pszDest, const char* pszText, unsigned width);

// ---------------------------------------------------------------------------
// Substring edits
//
// A pattern is found by plain substring search: byte by byte, case-sensitive,
// the first occurrence from where the search starts. An empty pattern is
// found where the search starts.
// ---------------------------------------------------------------------------

// Removes, again and again, the first character of the first occurrence of
// `pszPattern` in `pszText`, searching from the beginning each time, until the
// pattern occurs nowhere. Returns `pszText`. For a pattern of one character
// twice every run of that character shrinks to one; for another pattern only
// its first character goes each time.
//   ("C:\\\\\\dir\\\\name", "\\\\") => "C:\\dir\\name"
//   ("C:::x", "::") => "C:x"      ("aab", "ab") => "b"      ("abc", "xy") => "abc"
// An empty pattern leaves the text unchanged. The time grows linearly with
// the text: the search goes on from just before the removed character, and no
// tail is moved once per removal.
char* CollapsePattern(char* pszText, const char* pszPattern);

// Writes into `pszOutput` the text with the first occurrence of `pszPattern`
// replaced by `pszReplacement`; without an occurrence, a copy of the text.
// Returns 1 when a replacement took place, 0 when not. `pszOutput` must not
// overlap the text and must hold the result.
//   ("one two one", "one", "1") => "1 two one", 1
//   ("one two one", "six", "1") => "one two one", 0
//   ("abc", "", "X") => "Xabc", 1
int ReplaceFirst(const char* pszText, const char* pszPattern, const char* pszReplacement,
                 char* pszOutput);

// Two private work areas of this size bound every step of ReplaceRepeated.
constexpr std::size_t REPLACE_REPEATED_AREA = 256;

// Replaces the first occurrence of `pszPattern` again and again, each time in
// the result of the step before and searching from its beginning, at most 201
// times, and writes the final text into `pszOutput` (once, at the end; it may
// be the text's own area). Returns `pszOutput`.
//   ("one two one", "one", "1") => "1 two 1"
//   ("a", "a", "aa") => 202 "a"s (the bound of 201 replacements)
// A text is never longer than REPLACE_REPEATED_AREA - 1 (255) characters: one
// that would grow past that at some step is cut there to its first 255
// characters and the steps go on with it. A text handed in longer is searched
// whole by the first step, whose result is cut the same way (without an
// occurrence, the text's first 255 characters).
//   (300 "x"s, "x", "") => 55 "x"s (299 cut to 255, then 200 more steps)
// `pszOutput` needs at most REPLACE_REPEATED_AREA bytes.
char* ReplaceRepeated(const char* pszText, const char* pszPattern, const char* pszReplacement,
                      char* pszOutput);

// Replaces every occurrence of `pszPattern` in `pszText` by `pszReplacement`
// in place, left to right, without overlaps; the inserted replacement is never
// searched again. Returns the number of occurrences replaced. The text's area
// must have room for the grown text.
//   ("aaa", "aa", "b") => "ba", 1      ("aaa", "aa", "") => "a", 1
//   ("x", "x", "xx") => "xx", 1        ("a.b.c", ".", "--") => "a--b--c", 2
// A null or empty pattern, a null or empty text or a null replacement gives 0
// and changes nothing. The time grows linearly with the text (for a given
// pattern): the tail is not moved once per occurrence, and no byte past the
// grown text's terminator is written.
int ReplaceAll(char* pszText, const char* pszPattern, const char* pszReplacement);

// Writes into `pszOutput` the text with `pszInsertion` put in at
// `pszPosition`, a pointer into `pszText` (at most at its terminator).
// `pszOutput` must not overlap the text. Returns `pszOutput`.
//   ("abcdef", at 3, "XY") => "abcXYdef"     at 0 => "XYabcdef"
//   at the terminator => "abcdefXY"
char* InsertAt(const char* pszText, const char* pszPosition, const char* pszInsertion,
               char* pszOutput);

// ---------------------------------------------------------------------------
// Paths (OS/2 notation: "E:\dir\name.ext")
// ---------------------------------------------------------------------------

// The platform's maximum path with its terminator: the size of the shared
// result area of ComposePath.
constexpr std::size_t CSTRING_MAX_PATH = 260;

// Joins a directory and a name with one backslash into `pszOutput`, then
// shrinks every run of backslashes in the result to one. A null or empty
// directory adds nothing; a null name adds nothing. Returns `pszOutput`,
// which must hold the result: the runs are shrunk as the text is written, so
// no more room than the collapsed path and its terminator is ever used.
//   ("E:\\os2", "x.ini") => "E:\\os2\\x.ini"    ("E:\\os2\\", "x.ini") => the same
//   (nullptr or "", "x.ini") => "x.ini"        ("E:\\os2", nullptr) => "E:\\os2\\"
//   ("\\\\server\\share", "a") => "\\server\\share\\a"
char* JoinPath(const char* pszDirectory, const char* pszName, char* pszOutput);

// Composes drive, directory, name and extension into `pszOutput`, or into the
// module's shared result area when `pszOutput` is null, and returns that area.
//   drive    added (with ":") when present and not empty, unless the
//            directory begins with its own drive ("D:...")
//   dir      added with a "\\" when present, also when empty (the root)
//   name     required: null or "" returns the shared area untouched
//   ext      added after "." when present and not empty
// Then every run of backslashes and every run of colons shrinks to one.
//   (name "x", ext "ini", dir "\\os2", drive "E")  => "E:\\os2\\x.ini"
//   drive "E:" instead                             => the same
//   dir "D:\\data", drive "E"                      => "D:\\data\\x.ini"
//   dir "", drive "E" => "E:\\x.ini"      dir null, drive "E" => "E:x.ini"
//   ext ".ini" => "x..ini"
// The shared area (CSTRING_MAX_PATH bytes, empty at program start) keeps the
// last path composed into it until the next call without an output area. A
// result composed there is cut to CSTRING_MAX_PATH - 1 characters, so the
// area is never written past; a caller's own area must hold the result.
char* ComposePath(char* pszOutput, const char* pszName, const char* pszExtension,
                  const char* pszDirectory, const char* pszDrive);

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

// Room for the longest result of FormatThousands, "-2,147,483,648", with its
// terminator.
constexpr std::size_t FORMAT_THOUSANDS_AREA = 15;

// The decimal text of `value` with a comma between groups of three digits,
// into `pszOutput` (FORMAT_THOUSANDS_AREA bytes). Returns `pszOutput`.
//   0 => "0"    999 => "999"    1000 => "1,000"    255189 => "255,189"
//   -123 => "-123"    -1000 => "-1,000"    INT32_MIN => "-2,147,483,648"
char* FormatThousands(char* pszOutput, std::int32_t value);

// ---------------------------------------------------------------------------
// Keyed values
// ---------------------------------------------------------------------------

// Reads the value word that `pszArena` gives to `pszKey`, into `pszValue`.
// Entries look like "WIDTH = 80" or "MODE>=2": the key, an operator (a run of
// the characters > < ! } { =), optional white space, and a value word (a run
// of characters other than white space).
//
// From the first occurrence of the key (plain, case-sensitive substring
// search; an empty key matches at the start) the scan passes over one or more
// non-operator characters (the key, then anything up to the next operator,
// line ends and other entries included), one or more operator characters and
// any white space, and copies the word that follows into `pszValue`.
//
// Returns `pszValue` when the key occurs, nullptr (value untouched) when not.
// When the scan does not reach a word (no operator after the key, only white
// space after it, or the key's occurrence begins with an operator character),
// the result is still `pszValue` and it keeps what it held; callers that must
// tell these apart clear it first. No bound is applied: `pszValue` must hold
// the longest word that can follow an operator in the arena.
//   ("HEIGHT", "WIDTH = 80 HEIGHT=25") => "25"    ("MODE", "MODE!=2") => "2"
//   ("TITLE", "TITLE=My Folder") => "My"           ("KEY", "KEY=value;") => "value;"
//   ("SIZE", "FONTSIZE=10 SIZE=20") => "10"        ("NAME", "NAME\nSIZE=20") => "20"
//   ("B", "A=1") => nullptr                         ("KEY", "KEY=") => untouched
//
// The arguments are checked always, in Release builds too, in this order:
//   "pszValue != NULL" (line 88), "pszArena != NULL" (line 89),
//   "pszKey != NULL" (line 90).
// A failed check writes the standard assertion diagnostic naming the
// condition, the module "CSTRING" and the line to standard error, e.g.
//   prog: CSTRING:88: char* GetKeyValue(const char*, const char*, char*):
//   Assertion `pszValue != NULL' failed.
// and ends the process with exit status 3.
char* GetKeyValue(const char* pszKey, const char* pszArena, char* pszValue);
