// The system message table: the texts that stand in for the system message
// file on this host, one for each return code the system and the host layer
// report. "%1" marks where the insertion text goes. DosGetMessage puts the
// "SYSnnnn: " number in front and the line end behind.
#include <algorithm>
#include <iterator>

#include <hl/platform/messages/messages.h>
#include <hl/platform/os2.h>

namespace {

// Answers a message number with its fixed text by a binary search over a constant array of number
// and text pairs. The array is checked while compiling: the build stops unless the numbers
// strictly rise, which is the condition the search rests on. A new row therefore goes at its place
// in numeric order, not simply at the end. The numbers have gaps, and one that falls in a gap gets
// null, which DosGetMessage reports as ERROR_MR_MID_NOT_FOUND once its other checks have passed.
// Nothing here changes at run time, so lookups need no set-up and no order of calls.
struct MessageEntry {
    // The search key, unique in the table. It is the plain return code, such as 2 for
    // ERROR_FILE_NOT_FOUND; the zero padding to "SYS0002" is done by Compose in DosGetMessage.
    ULONG number;
    // Points at a string literal, so it stays valid for the whole run. Compose reads "%" followed
    // by a digit from 1 to 9 as an insertion field, so such a pair in a text is replaced whenever
    // the caller gives enough insertions. Entry 317 is the one that uses two: Failure passes the
    // number asked for as %1 and the file name as %2.
    PCSZ text;
};

// Sorted by number (checked below), one entry a number.
constexpr MessageEntry kMessages[] = {
    {1, "The function asked for is not supported."},
    {2, "The file %1 cannot be found."},
    {3, "The path %1 cannot be found."},
    {4, "No more files can be opened: too many are open already."},
    {5, "Access to %1 was denied."},
    {6, "The handle given is not valid."},
    {7, "The storage control blocks are damaged."},
    {8, "There is not enough storage to carry out the request."},
    {9, "The storage block address is not valid."},
    {10, "The environment is not valid."},
    {11, "The program %1 has a format that cannot be run."},
    {12, "The access mode asked for is not valid."},
    {13, "The data given is not valid."},
    {14, "Error 14 is reserved and has no further description."},
    {15, "The drive %1 does not exist."},
    {16, "The current directory of a drive cannot be removed."},
    {17, "The file cannot be moved to a different disk drive."},
    {18, "No more files match the search."},
    {19, "The disk in drive %1 is write-protected."},
    {20, "The device %1 is not known to the system."},
    {21, "The drive %1 is not ready."},
    {22, "The device does not know the command."},
    {23, "A data error (cyclic redundancy check) occurred on drive %1."},
    {24, "The request was given with a wrong length."},
    {25, "A seek error occurred on drive %1."},
    {26, "The disk in drive %1 is not formatted for this system."},
    {27, "The sector asked for cannot be found on drive %1."},
    {28, "The printer is out of paper."},
    {29, "The system cannot write to the device %1."},
    {30, "The system cannot read from the device %1."},
    {31, "A device attached to the system is not working."},
    {32, "The file %1 is in use by another process."},
    {33, "Part of the file %1 is locked by another process."},
    {34, "The wrong disk is in the drive; insert %1."},
    {35, "No file control block is free for the request."},
    {36, "The buffer that tracks file sharing is full."},
    {37, "The code page of the device does not match the one asked for."},
    {38, "The end of the file was reached."},
    {39, "The disk is full."},
    {40, "Error 40 is reserved and has no further description."},
    {41, "Error 41 is reserved and has no further description."},
    {42, "Error 42 is reserved and has no further description."},
    {43, "Error 43 is reserved and has no further description."},
    {44, "Error 44 is reserved and has no further description."},
    {45, "Error 45 is reserved and has no further description."},
    {46, "Error 46 is reserved and has no further description."},
    {47, "Error 47 is reserved and has no further description."},
    {48, "Error 48 is reserved and has no further description."},
    {49, "Error 49 is reserved and has no further description."},
    {50, "The network request is not supported."},
    {51, "The remote computer is not listening."},
    {52, "The name %1 already exists on the network."},
    {53, "The network path %1 cannot be found."},
    {54, "The network is busy."},
    {55, "The network device %1 no longer exists."},
    {56, "The network has too many commands waiting."},
    {57, "The network adapter has a hardware fault."},
    {58, "The server gave an answer that was not expected."},
    {59, "An unexpected network error occurred."},
    {60, "The remote network adapter is not compatible."},
    {61, "The print queue is full."},
    {62, "There is no room for the file to be printed."},
    {63, "The file to be printed was deleted."},
    {64, "The network name %1 was deleted."},
    {65, "Network access was denied."},
    {66, "The network device type is not the one expected."},
    {67, "The network name %1 cannot be found."},
    {68, "The network names table of the adapter is full."},
    {69, "The network has reached its limit of sessions."},
    {70, "Sharing on the server is paused for now."},
    {71, "The network request was not accepted."},
    {72, "Printing or disk redirection is paused."},
    {73, "The character set of the device cannot be written to."},
    {74, "The character set of the device failed."},
    {75, "The graphics adapter is out of storage."},
    {76, "Error 76 is reserved and has no further description."},
    {77, "Error 77 is reserved and has no further description."},
    {78, "Error 78 is reserved and has no further description."},
    {79, "Error 79 is reserved and has no further description."},
    {80, "The file %1 already exists."},
    {81, "The file control block is already in use."},
    {82, "The directory or file %1 cannot be created."},
    {83, "The critical error handler failed the request."},
    {84, "The system has run out of internal structures."},
    {85, "The local device name %1 is already in use."},
    {86, "The password given is not correct."},
    {87, "A parameter given is not correct."},
    {88, "A network write fault occurred."},
    {89, "The system cannot start another process now."},
    {90, "The process is not frozen."},
    {91, "The timer service table is full."},
    {92, "The timer service entry already exists."},
    {93, "There are no items to work on."},
    {94, "Error 94 is reserved and has no further description."},
    {95, "A system call was interrupted."},
    {96, "Error 96 is reserved and has no further description."},
    {97, "Error 97 is reserved and has no further description."},
    {98, "Error 98 is reserved and has no further description."},
    {99, "The device %1 is in use by another process."},
    {100, "The system cannot create another semaphore."},
    {101, "The exclusive semaphore is owned by another process."},
    {102, "The semaphore is set and cannot be closed."},
    {103, "The semaphore cannot be requested again."},
    {104, "The request cannot be made at interrupt time."},
    {105, "The previous owner of the semaphore ended."},
    {106, "The semaphore has reached its limit of users."},
    {107, "Insert the disk for drive %1."},
    {108, "The drive %1 is locked by another process."},
    {109, "The pipe has been ended by the other side."},
    {110, "The system cannot open the device or file %1."},
    {111, "The file name is too long for the buffer given."},
    {112, "There is not enough space on the disk."},
    {113, "No more search handles can be had."},
    {114, "The target handle given is not valid."},
    {115, "A protection violation occurred."},
    {116, "The keyboard or screen request is not valid."},
    {117, "The category of the device request is not valid."},
    {118, "The verify switch value is not valid."},
    {119, "The device driver does not support the request."},
    {120, "The function is not available on this system."},
    {121, "The time allowed for the semaphore ran out."},
    {122, "The data area given to the call is too small."},
    {123, "The file name, directory name or volume label %1 is not valid."},
    {124, "The level of information asked for is not valid."},
    {145, "The directory %1 is not empty."},
    {161, "The path name %1 is not valid."},
    {203, "The environment variable %1 is not defined."},
    {206, "The file name or extension %1 is too long."},
    {316, "The message is too long for the buffer given."},
    {317, "The system has no message number %1 in the message file %2."},
    {318, "The message file %1 cannot be read."},
    {320, "Too many insertion texts were given for the message."},
};

// Being constexpr, it can run inside the static_assert below and costs nothing at run time. It
// compares each entry with the one before it and fails on equal numbers as well as falling ones:
// 124 then 145 passes, while a second 124 or a 123 after 124 returns false.
constexpr bool IsSorted() {
    // Starts at 1 because the body looks back at entry i - 1; from 0 the index would wrap round
    // and the constant evaluation would fail.
    for (size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].number >= kMessages[i].number) return false;
    // Reached when no neighbouring pair is out of order, which is enough to prove the whole table
    // strictly ascending.
    return true;
}
// Without this check a misplaced row would still compile, but the binary search could step past it
// and answer null for a number that has a text.
static_assert(IsSorted(), "the message table must be sorted by number, one entry a number");

} // namespace

// The caller must test for null before using the result and must not free it, since it points into
// static storage. DosGetMessage's Failure also comes here for the texts of its own codes (87, 317,
// 318 and 320) and falls back to an empty text on null, so removing one of those rows would leave
// just the "SYSnnnn: " head and the line end.
PCSZ hl_internal::messages::MessageText(ULONG number) {
    // Finds the first entry whose number is not below the one asked for, halving the range each
    // time, so about eight comparisons cover the table. The comparison takes an entry on the left
    // and a bare number on the right, as lower_bound passes them, so no dummy entry has to be
    // built for the key.
    auto it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                               [](const MessageEntry& e, ULONG n) { return e.number < n; });
    // The entry found may be a larger number, so equality has to be tested: 200 lands on 203 and
    // gives null, and 0 lands on 1 and gives null too. A number above 320 lands on the end, which
    // must be ruled out first because it cannot be dereferenced.
    if (it == std::end(kMessages) || it->number != number) return nullptr;
    // The text goes out raw, with "%1" still in it; filling the fields is left to the caller.
    return it->text;
}
