#pragma once
// The workstation program as a whole: the platform, the modules in their start-up order, the main
// window and its message loop, the shut-down in the reverse order. main() runs it; a program that
// drives the workstation from outside (a test's till) runs the same, with hooks of its own.

#include <functional>

class TfrmMain;

struct ProgramHooks
{
    // The application object exists; no module has started yet (start-up shows the seller dialog).
    std::function<void()> applicationReady;
    // The main window is created and shown; its message loop is about to run.
    std::function<void(TfrmMain &)> windowShown;
};

// Runs the program and returns its exit code.
int RunProgram(int argc, char **argv, const ProgramHooks &hooks = {});
