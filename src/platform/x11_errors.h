// Keeps X protocol errors from ending the program: a window that vanished during a drag or a
// query gives an error reply, which Xlib's default handler turns into exit(). Errors on the
// platform layer's own connections are ignored; once recordErrorsEverywhere ran, errors on every
// other connection (the window library's, while it creates and places the window) are recorded
// and the program carries on too. Until then they go to the handler that was there before.
#pragma once

#include <string>

struct _XDisplay;

namespace quorvel::x11 {

// From now on an error on any connection is counted and remembered (lastRecordedError) instead
// of being handed to Xlib's default handler. A window manager that died leaves its check window's
// id on the root window, and the window library's look at it fails with BadWindow.
void recordErrorsEverywhere();
// Errors seen on connections other than the registered ones, and the last one in words
// ("BadWindow (invalid Window parameter), request 20"); empty before the first.
unsigned long recordedErrorCount();
std::string lastRecordedError();

// Errors on a registered connection are ignored (counted) until it is unregistered.
void ignoreErrorsOn(_XDisplay* display);
void stopIgnoringErrorsOn(_XDisplay* display);
// Errors seen on registered connections so far.
unsigned long ignoredErrorCount();

// One of the platform layer's own connections to the default display, registered as above; null
// when there is no display. closeDisplay unregisters and closes one (null is allowed).
_XDisplay* openDisplay();
void closeDisplay(_XDisplay* display);

} // namespace quorvel::x11
