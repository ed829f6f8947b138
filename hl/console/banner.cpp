// The product banners and the version gate.
#include <cstdlib>
#include <ostream>

#include <hl/console/console.h>
#include <hl/platform/os2.h>
#include <hl/platform/process/process.h>

const char* const ContactAddress = HL_CONTACT_ADDRESS;
const char* const CopyrightLine = HL_COPYRIGHT_LINE;

namespace {

// Streaming a null character pointer is undefined, so a text the caller left out becomes an empty
// one.
const char* Text(const char* psz) {
    return psz == nullptr ? "" : psz;
}

// The three lines both banners open with.
void WriteHead(const char* pszProgram, const char* pszTitle) {
    std::ostream& out = hl_internal::process::StandardOutput();
    out << Text(pszProgram) << " by Brockmere (" << ContactAddress << ")" << std::endl;
    out << Text(pszTitle) << std::endl;
    out << CopyrightLine << std::endl;
}

} // namespace

// The 7 it returns is the number of lines written: three from WriteHead, three here and the blank
// one. A line added or removed changes that number. Outside the version range it does not return
// but ends the program.
int PrintBanner(const char* pszProgram, const char* pszTitle, const char* pszVersion) {
    std::ostream& out = hl_internal::process::StandardOutput();
    WriteHead(pszProgram, pszTitle);
    out << "Public Domain Version " << Text(pszVersion) << std::endl;
    out << "This program is in the public domain: anyone may use, copy and change it." << std::endl;
    out << "It comes with no warranty of any kind." << std::endl;
    out << std::endl;
    if (OsVersionInRange(BANNER_LOWEST_VERSION, BANNER_HIGHEST_VERSION)) return 7;

    out << Text(pszProgram) << " only works on OS/2 versions "
        << " 2.0 thru 3.1. " << std::endl;
    out << "Contact Brockmere for latest versions.";
    std::exit(-1);
}

// Returns its line count too, 3 + 1 + 1 = 5, but has no version gate.
int PrintFreewareBanner(const char* pszProgram, const char* pszTitle, const char* pszVersion) {
    std::ostream& out = hl_internal::process::StandardOutput();
    WriteHead(pszProgram, pszTitle);
    out << "Free Ware Version" << Text(pszVersion) << std::endl;
    out << std::endl;
    return 5;
}

int OsVersionInRange(std::uint32_t ulLowest, std::uint32_t ulHighest) {
    ULONG version[2] = {0, 0};
    // If the version cannot be read it counts as in range, so PrintBanner lets the program run.
    if (DosQuerySysInfo(QSV_VERSION_MAJOR, QSV_VERSION_MINOR, version, sizeof version) != NO_ERROR)
        return 1;
    // The major number fills the upper 16 bits, so it outweighs any minor: 20 and 30 give 20 *
    // 65536 + 30 = 1310750. Both bounds must be packed the same way, and both belong to the range.
    std::uint32_t value = (version[0] << 16) | version[1];
    if (value < ulLowest) return 0;
    if (value > ulHighest) return 0;
    return 1;
}
