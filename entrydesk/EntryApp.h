#pragma once

namespace entrydesk {

// The program: one instance per user (the named mutex "Mutex"; a second
// start ends at once with 0 and no message), the application object, the
// services and the main window; runs the message loop.
int WinMain(int argc, char** argv);

} // namespace entrydesk
