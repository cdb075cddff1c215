// Keeps X protocol errors on the platform layer's own connections from ending the program: a
// window that vanished during a drag or a query gives an error reply, which Xlib's default handler
// turns into exit(). Errors on other connections go to the handler that was there before.
#pragma once

struct _XDisplay;

namespace quorvel::x11 {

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
