// How a start of MorvelDT that does not reach its window ends: for each way it can fail, the
// message, its caption and owner, and the exit code.
#pragma once

#include <string>

constexpr int EXIT_STARTUP_FAILED = 16;

enum class StartupOutcome {
    Started,                  // the window runs; its message loop ends the program
    BadLiveSwitch,            // a malformed /live switch
    ServiceMissing,           // no rapi.dll with its three functions, or CeRapiInitEx refused to start
    ServiceNotConnected,      // the service signalled that it is not connected
    ServiceTimedOut,          // no signal from the service in time
    ComFailed,                // CoInitialize failed
    ConnectionManagerFailed,  // the session could not make the connection manager
    DeviceModuleMissing,      // the invoke failed, or the device module sent no DeviceInfo
    WindowNotCreated,         // the window closed while it was made (it said why) or was never made
};

// The start-up failures before the window exists carry the window class's name as their caption;
// the session's, shown while the window is being made, carry the program's.
enum class MessageCaption { ClassName, Program };
enum class MessageOwner { None, MainWindow };

// The device module is missing or of another version: also what a module that answers live view
// in a way this desktop cannot read is told with.
extern const char16_t MODULE_MISSING_TEXT[];

struct StartupVerdict {
    std::u16string message;  // empty: none is shown
    MessageCaption caption;
    MessageOwner owner;
    int exitCode;  // the session's failures close the window, and so end with WindowNotCreated's
};

// badSwitch: the word of a BadLiveSwitch, which its message names.
StartupVerdict JudgeStartup(StartupOutcome outcome, const std::u16string& badSwitch = {});
