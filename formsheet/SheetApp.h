#pragma once

namespace formsheet {

// The process start of the sheet printer: runs once per user, creates the
// window and the combined query dialog, runs the message loop.
int WinMain(int argc, char** argv);

} // namespace formsheet
