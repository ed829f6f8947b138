// The hl command: query a desktop object for its handle.
//
//   hl OBJECTID   writes the handle of the object in unsigned decimal, with no
//                 line end, and ends with the handle as its result code
//                 ("hl <WP_DESKTOP>" => "255189", result 255189).
//   hl            shows the banner and the paged usage text, result 0.
#pragma once

// The command's entry: `argc` and `argv` as the start-up code splits the
// command line. Only argv[1] is used; further arguments are ignored. The
// object ID is handed to the object service exactly as it arrived. Returns
// the handle (0 when there is no such object) or, without an argument, the
// usage screen's result.
int HlMain(int argc, char** argv);

// The usage screen: banner, version gate and the usage text paged a screen
// at a time. Returns 0; the version gate may end the process itself.
int ShowUsageScreen();
