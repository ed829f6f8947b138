// Inside the files folder: the change of drive and directory that the walk
// checks.
#pragma once

namespace hl_internal::files {

// Changes as ChangeDriveDir does and tells whether it worked: the drive
// selection and the directory change both succeeded (a request for the
// empty directory, as "E:" makes, is not counted).
bool ChangeDriveDirChecked(const char* pszPath);

} // namespace hl_internal::files
