// The live-view switch and the refresh schedule.
#include "desktop/live_view.h"

#include <algorithm>

#include "desktop/utf16.h"
#include "protocol/records.h"

namespace {

constexpr char16_t SWITCH_NAME[] = u"live";
constexpr size_t SWITCH_LENGTH = sizeof SWITCH_NAME / sizeof SWITCH_NAME[0] - 1;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

char16_t AsciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool StartsWithSwitchName(const std::u16string& word) {
    if (word.size() < 1 + SWITCH_LENGTH || (word[0] != u'/' && word[0] != u'-')) return false;
    for (size_t i = 0; i < SWITCH_LENGTH; ++i)
        if (AsciiLower(word[1 + i]) != SWITCH_NAME[i]) return false;
    return true;
}

// Digits only, their value at most LIVE_MAX_INTERVAL_MS however many zeros lead; false for
// anything else.
bool ParseInterval(const std::u16string& digits, uint32_t* intervalMs) {
    if (digits.empty()) return false;
    uint32_t value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<uint32_t>(c - u'0');
        if (value > LIVE_MAX_INTERVAL_MS) return false;  // before it could overflow
    }
    *intervalMs = value;
    return true;
}

// Applies one word of the command line; false when it is a malformed switch.
bool TakeWord(const std::u16string& word, LiveOption* option) {
    if (!StartsWithSwitchName(word)) return true;
    const std::u16string rest = word.substr(1 + SWITCH_LENGTH);
    uint32_t interval = LIVE_DEFAULT_INTERVAL_MS;
    if (!rest.empty() && (rest[0] != u':' || !ParseInterval(rest.substr(1), &interval))) return false;
    option->enabled = true;
    option->intervalMs = interval;
    return true;
}

uint64_t Since(uint64_t now, uint64_t then) { return now > then ? now - then : 0; }

uint32_t Remaining(uint64_t elapsed, uint32_t period) {
    return elapsed >= period ? 0 : static_cast<uint32_t>(period - elapsed);
}

}  // namespace

LiveOption ParseLiveOption(const char16_t* commandLine) {
    LiveOption option{false, LIVE_DEFAULT_INTERVAL_MS, true, {}};
    const char16_t* next = commandLine ? commandLine : u"";
    while (*next) {
        while (IsSpace(*next)) ++next;
        std::u16string word;
        bool quoted = false;
        for (; *next && (quoted || !IsSpace(*next)); ++next) {
            if (*next == u'"') quoted = !quoted;
            else word += *next;
        }
        if (!TakeWord(word, &option)) {
            option = LiveOption{false, LIVE_DEFAULT_INTERVAL_MS, false, word};
            return option;
        }
    }
    return option;
}

std::u16string BadLiveOptionText(const std::u16string& badWord) {
    // A word this long already shows what is wrong; a longer one would only stretch the box.
    constexpr size_t SHOWN_UNITS = 200;
    const std::u16string shown = badWord.substr(0, Utf16CutLength(badWord.c_str(), SHOWN_UNITS));
    return u"起動オプション " + shown + u" が正しくありません。\n/live または /live:ミリ秒 (0～60000) を指定してください。";
}

void StartLiveSchedule(LiveSchedule* schedule, uint64_t now, uint32_t doubleClickMs) {
    *schedule = LiveSchedule{true, true, false, 0, now, false, 0, doubleClickMs, false, 0, false, 0};
}

void UseLiveFrames(LiveSchedule* schedule) {
    schedule->frames = true;
}

void AwaitLiveFrames(LiveSchedule* schedule, uint64_t now) {
    schedule->framesAwaited = true;
    schedule->framesAskedAt = now;
}

void TakeLiveFramesAnswer(LiveSchedule* schedule, uint64_t now, bool offered) {
    if (!schedule->framesAwaited) return;
    schedule->framesAwaited = false;
    if (offered && Since(now, schedule->framesAskedAt) < LIVE_FRAMES_ANSWER_MS) schedule->frames = true;
}

void StopLiveSchedule(LiveSchedule* schedule) {
    schedule->running = false;
}

LiveInput LiveInputOf(uint16_t code) {
    if (code == CODE_LBUTTONUP || code == CODE_RBUTTONUP) return LiveInput::ButtonRelease;
    if (code == CODE_LBUTTONDOWN || code == CODE_RBUTTONDOWN) return LiveInput::ButtonPress;
    return LiveInput::Other;
}

bool NoteLiveInput(LiveSchedule* schedule, uint64_t now, LiveInput input) {
    schedule->inputSeen = true;
    schedule->lastInputAt = now;
    schedule->unchangedFrames = 0;
    if (input == LiveInput::ButtonPress) {
        schedule->pressSeen = true;
        schedule->lastPressAt = now;
    }
    if (input == LiveInput::ButtonRelease) schedule->refreshWanted = true;
    // A release wants its refresh after the settling time; input ends the rest of an unchanged screen.
    return input == LiveInput::ButtonRelease || schedule->frames;
}

void NoteLiveRefresh(LiveSchedule* schedule, uint64_t now, LiveRefresh refresh) {
    schedule->refreshWanted = false;
    schedule->lastRefreshAt = now;
    schedule->unchangedFrames = refresh == LiveRefresh::Unchanged ? schedule->unchangedFrames + 1 : 0;
    // A refused picture would be refused again; a failed stream means the device is gone.
    if (refresh == LiveRefresh::Stopped) schedule->running = false;
}

uint32_t LiveRestMs(const LiveSchedule& schedule, uint32_t intervalMs) {
    if (schedule.unchangedFrames < LIVE_UNCHANGED_BEFORE_REST) return intervalMs;
    const uint32_t longest = std::max(intervalMs, LIVE_LONGEST_REST_MS);
    uint32_t rest = std::max(intervalMs, LIVE_TIMER_FLOOR_MS);
    for (uint32_t run = LIVE_UNCHANGED_BEFORE_REST; run <= schedule.unchangedFrames && rest < longest; ++run) rest *= 2;
    return std::min(rest, longest);
}

LiveDecision DecideLiveRefresh(const LiveSchedule& schedule, uint32_t intervalMs, uint64_t now, bool inputWaiting,
                               LiveWindow window) {
    // A refresh now could stack a second box on the person's; a picture nobody sees is not worth one.
    if (window.held) return {false, false, LIVE_HELD_RETRY_MS};
    if (window.hidden) return {false, false, LIVE_HIDDEN_RETRY_MS};
    if (!schedule.running) return {false, true, 0};
    if (schedule.framesAwaited) {
        const uint64_t sinceAsked = Since(now, schedule.framesAskedAt);
        if (sinceAsked < LIVE_FRAMES_ANSWER_MS) return {false, false, Remaining(sinceAsked, LIVE_FRAMES_ANSWER_MS)};
    }
    // Once the waiting input is sent, its time decides what comes next; a frame may follow it soon.
    if (inputWaiting) return {false, false, schedule.frames ? std::max(intervalMs, LIVE_TIMER_FLOOR_MS) : LIVE_QUIET_MS};
    // A second press may follow within the double-click time: it must not wait behind a whole
    // picture. A frame carries only what changed, and a press waits behind no more than that.
    if (schedule.pressSeen && !schedule.frames) {
        const uint64_t sincePress = Since(now, schedule.lastPressAt);
        if (sincePress < schedule.doubleClickMs) return {false, false, Remaining(sincePress, schedule.doubleClickMs)};
    }
    const uint64_t sinceInput = schedule.inputSeen ? Since(now, schedule.lastInputAt) : UINT64_MAX;
    if (schedule.refreshWanted) {
        const uint32_t wait = Remaining(sinceInput, LIVE_SETTLE_MS);
        return {wait == 0, false, wait};
    }
    const uint64_t sinceRefresh = Since(now, schedule.lastRefreshAt);
    const uint32_t rest = LiveRestMs(schedule, intervalMs);
    if (sinceRefresh < rest) return {false, false, Remaining(sinceRefresh, rest)};
    if (schedule.frames || sinceInput >= LIVE_QUIET_MS || sinceRefresh >= LIVE_MAX_STALE_MS) return {true, false, 0};
    const uint32_t wait = std::min(Remaining(sinceInput, LIVE_QUIET_MS), Remaining(sinceRefresh, LIVE_MAX_STALE_MS));
    return {false, false, wait};
}
