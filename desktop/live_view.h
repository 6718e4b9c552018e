// Live view: the command-line switch that asks for it, and when the picture refreshes itself in
// mouse mode so that the person's input is never held up by refreshes.
#pragma once

#include <cstdint>
#include <string>

// Idle time after a refresh before the next periodic one, when /live names none.
constexpr uint32_t LIVE_DEFAULT_INTERVAL_MS = 20;
constexpr uint32_t LIVE_MAX_INTERVAL_MS = 60000;
// After a button release the device's program needs a moment to draw what the click did.
constexpr uint32_t LIVE_SETTLE_MS = 40;
// A refresh that is a capture of the whole screen (a device module without frames) waits until no
// input has been sent for this long: longer than the pause between keys of a person typing, so
// that typing is not held up behind whole pictures...
constexpr uint32_t LIVE_QUIET_MS = 250;
// ...but a picture is never left older than this by a stream of moves.
constexpr uint32_t LIVE_MAX_STALE_MS = 1000;
// Frames carry only what changed, so they need no pause in the input. While the screen stays the
// same they rest longer: after this many unchanged frames in a row the rest doubles with each
// further one, up to LIVE_LONGEST_REST_MS, and comes back at the next input or changed frame.
constexpr uint32_t LIVE_UNCHANGED_BEFORE_REST = 3;
constexpr uint32_t LIVE_LONGEST_REST_MS = 250;
constexpr uint32_t LIVE_TIMER_FLOOR_MS = 10;  // the shortest rest that can double

struct LiveOption {
    bool enabled;
    uint32_t intervalMs;  // idle time between refreshes
    bool valid;           // false: badWord is a malformed live switch
    std::u16string badWord;
};

// Reads the program's command line (without the program's name): "/live" or "-live", in any case,
// optionally ":MS" with MS in 0..LIVE_MAX_INTERVAL_MS; the last such switch counts. Every other
// word is ignored, as the program always has; a word that starts as the switch but is not one
// (/live:, /live:abc, /live500) is refused.
LiveOption ParseLiveOption(const char16_t* commandLine);

// The start-up message for a malformed switch: the word as given (its first 200 units at most,
// never half a character) and what the switch takes.
std::u16string BadLiveOptionText(const std::u16string& badWord);

// The refresh schedule of one stretch of mouse mode. Times are milliseconds of one clock.
struct LiveSchedule {
    bool running;         // in mouse mode with live view on, and no refresh has stopped it
    bool refreshWanted;   // mouse mode began or a button went up since the last refresh
    bool inputSeen;       // lastInputAt holds a time
    uint64_t lastInputAt;
    uint64_t lastRefreshAt;  // when the last refresh ended, or mouse mode began
    bool pressSeen;          // lastPressAt holds a time
    uint64_t lastPressAt;    // the last button press sent
    uint32_t doubleClickMs;  // the system's double-click time
    bool frames;             // refreshes come as frames
    uint32_t unchangedFrames;  // in a row, since the last input or change
    bool framesAwaited;      // the module's answer whether it sends frames is out since framesAskedAt
    uint64_t framesAskedAt;
};

// A capability export answers at once: a call not back by then is a link or module that hangs,
// and this mouse mode refreshes with captures instead of waiting for it.
constexpr uint32_t LIVE_FRAMES_ANSWER_MS = 3000;

// doubleClickMs: the system's double-click time. The device tells a double click by the time
// from its first press to its second, so no capture starts within it after a press: the second
// press would wait behind a whole picture. A frame carries only what changed, and a press waits
// behind no more than that.
void StartLiveSchedule(LiveSchedule* schedule, uint64_t now, uint32_t doubleClickMs);
void StopLiveSchedule(LiveSchedule* schedule);

// The device sends frames: refreshes follow each other without waiting for a pause in the input.
void UseLiveFrames(LiveSchedule* schedule);
// The module is asked whether it sends frames: no refresh until its answer, or until
// LIVE_FRAMES_ANSWER_MS have passed, after which refreshes are captures whatever it answers.
void AwaitLiveFrames(LiveSchedule* schedule, uint64_t now);
void TakeLiveFramesAnswer(LiveSchedule* schedule, uint64_t now, bool offered);

enum class LiveInput { Other, ButtonPress, ButtonRelease };
// What a record sent to the device (its code) is to the schedule.
LiveInput LiveInputOf(uint16_t code);
// Input went to the device. True when the next decision is due sooner than the one already set
// for: after a button release, or while frames follow the input.
bool NoteLiveInput(LiveSchedule* schedule, uint64_t now, LiveInput input);

// How one refresh ended.
enum class LiveRefresh {
    Shown,      // a picture, or the rows that changed, now show (a capture always counts as a change)
    Unchanged,  // the frame changed nothing: the rest may grow
    Dropped,    // a frame that gave a doubt was dropped: nothing shows, and the key frame that follows
                // comes at the usual pace
    Stopped,    // no more refreshes: a picture refused, no memory, the session gone
};
void NoteLiveRefresh(LiveSchedule* schedule, uint64_t now, LiveRefresh refresh = LiveRefresh::Shown);
// The rest after a refresh: intervalMs, longer after a run of unchanged frames.
uint32_t LiveRestMs(const LiveSchedule& schedule, uint32_t intervalMs);

// The main window as a refresh would meet it.
struct LiveWindow {
    bool held;    // a box or dialog of ours holds it (the person is answering), or a refresh is under way
    bool hidden;  // nobody can see the picture: minimised, or covered by other windows
};
// While held, the timer asks again this often; while hidden, it looks again this often, and the
// link stays free until the picture shows.
constexpr uint32_t LIVE_HELD_RETRY_MS = 100;
constexpr uint32_t LIVE_HIDDEN_RETRY_MS = 250;

struct LiveDecision {
    bool refreshNow;
    bool stop;        // nothing to schedule until live view starts again
    uint32_t waitMs;  // when to decide again, unless refreshNow or stop
};

// A window that is held, then one that is hidden, comes first, even before a schedule that has
// stopped. Then inputWaiting: input has arrived that is not yet sent. It goes first: a refresh
// holds the stream until its last acknowledgement, and input must never wait behind more than one.
LiveDecision DecideLiveRefresh(const LiveSchedule& schedule, uint32_t intervalMs, uint64_t now, bool inputWaiting,
                               LiveWindow window = {false, false});
