// Walk: every "*.txt" below E:\docs, subdirectories too. With
// OS2_DRIVE_E=/srv/data, E:\docs is the host directory /srv/data/docs.
#include <cstdio>

#include <hl/files/files.h>

static int PrintEntry(FILEFINDBUF3* pFind, const char* pszPrefix, ULONG /*ulUser*/) {
    std::printf("%s%s (%lu bytes)\n", pszPrefix, pFind->achName,
                static_cast<unsigned long>(pFind->cbFile));
    return 0; // go on
}

void WalkExample() {
    // Files only (attribute mask FILE_NORMAL); the subdirectories are found
    // by the walk itself.
    int rc = ForEachFile(PrintEntry, "E:\\docs\\*.txt", FILE_NORMAL, FEF_RECURSE, 0);
    std::printf("walk ended with %d\n", rc); // 18, ERROR_NO_MORE_FILES: all seen
}
