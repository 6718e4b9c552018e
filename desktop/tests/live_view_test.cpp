// The live-view switch on the command line, and the refresh schedule: when a refresh is due, and
// that input always goes first.
#include "desktop/live_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "protocol/records.h"

namespace {

// A command line as a failed expectation names it.
std::string Shown(const char16_t* text) { return testing::PrintToString(std::u16string(text)); }

TEST(ParseLiveOption, ReadsTheSwitchAndIgnoresOtherWords) {
    struct Case {
        const char16_t* commandLine;
        bool enabled;
        uint32_t intervalMs;
    };
    const Case cases[] = {
        {u"", false, LIVE_DEFAULT_INTERVAL_MS},
        {u"   ", false, LIVE_DEFAULT_INTERVAL_MS},
        {u"/live", true, LIVE_DEFAULT_INTERVAL_MS},
        {u"-live", true, LIVE_DEFAULT_INTERVAL_MS},
        {u"/LIVE", true, LIVE_DEFAULT_INTERVAL_MS},
        {u"/live:500", true, 500},
        {u"-Live:0", true, 0},
        {u"/live:60000", true, 60000},
        {u"/live:00250", true, 250},
        // Leading zeros do not count against the value's digits.
        {u"/live:000000", true, 0},
        {u"/live:0000060000", true, 60000},
        {u"\t/live:30 ", true, 30},
        {u"\"/live:70\"", true, 70},
        {u"foo /live:100 bar", true, 100},
        {u"/live:100 -live:200", true, 200},
        // Words that were never switches of this program stay ignored, as before.
        {u"live", false, LIVE_DEFAULT_INTERVAL_MS},
        {u"--live", false, LIVE_DEFAULT_INTERVAL_MS},
        {u"/liv /x", false, LIVE_DEFAULT_INTERVAL_MS},
    };
    for (const Case& c : cases) {
        const LiveOption option = ParseLiveOption(c.commandLine);
        EXPECT_TRUE(option.valid) << Shown(c.commandLine);
        EXPECT_EQ(option.enabled, c.enabled) << Shown(c.commandLine);
        EXPECT_EQ(option.intervalMs, c.intervalMs) << Shown(c.commandLine);
    }
    EXPECT_FALSE(ParseLiveOption(nullptr).enabled);
}

TEST(ParseLiveOption, RefusesAMalformedSwitchAndNamesIt) {
    struct Case {
        const char16_t* commandLine;
        const char16_t* badWord;
    };
    const Case cases[] = {
        {u"/live:", u"/live:"},
        {u"/live:abc", u"/live:abc"},
        {u"/live:5x", u"/live:5x"},
        {u"/live:-1", u"/live:-1"},
        {u"/live:+5", u"/live:+5"},
        {u"/live:60001", u"/live:60001"},
        {u"/live:00060001", u"/live:00060001"},
        {u"/live:99999999999999999999", u"/live:99999999999999999999"},
        {u"/live500", u"/live500"},
        {u"/lively", u"/lively"},
        {u"/live=500", u"/live=500"},
        {u"/live:500 /live:", u"/live:"},  // a bad switch is not hidden by a good one before it
        {u"/live:５００", u"/live:５００"},  // full-width digits are no number, and are named as typed
    };
    for (const Case& c : cases) {
        const LiveOption option = ParseLiveOption(c.commandLine);
        EXPECT_FALSE(option.valid) << Shown(c.commandLine);
        EXPECT_FALSE(option.enabled) << Shown(c.commandLine);
        EXPECT_EQ(option.badWord, c.badWord) << Shown(c.commandLine);
    }
}

TEST(BadLiveOptionText, NamesTheWordWithoutSplittingACharacter) {
    const std::u16string before = u"起動オプション ";
    const std::u16string after = u" が正しくありません。\n/live または /live:ミリ秒 (0～60000) を指定してください。";
    EXPECT_EQ(BadLiveOptionText(u"/live:５００"), before + u"/live:５００" + after);
    // A long word shows its first 200 units; a pair that would straddle them is left out whole.
    const std::u16string word(250, u'x');
    EXPECT_EQ(BadLiveOptionText(word), before + word.substr(0, 200) + after);
    const std::u16string pairs = u"/live:" + std::u16string(193, u'9') + u"\U0001D11E\U0001D11E";
    EXPECT_EQ(BadLiveOptionText(pairs), before + pairs.substr(0, 199) + after);
}

constexpr uint32_t INTERVAL = 200;

// Without a double-click time unless a test gives one: the cases of the other rules see those
// rules alone.
LiveSchedule Running(uint64_t startedAt, uint32_t doubleClickMs = 0) {
    LiveSchedule schedule;
    StartLiveSchedule(&schedule, startedAt, doubleClickMs);
    return schedule;
}

TEST(DecideLiveRefresh, RefreshesSoonAfterAReleaseAndPeriodicallyWhenQuiet) {
    struct Case {
        const char* what;
        LiveSchedule schedule;
        uint64_t now;
        bool inputWaiting;
        LiveDecision want;
    };
    // Mouse mode began at 1000; the last refresh ended at 5000.
    LiveSchedule refreshed = Running(1000);
    NoteLiveRefresh(&refreshed, 5000);
    LiveSchedule moved = refreshed;
    NoteLiveInput(&moved, 5190, LiveInput::Other);
    LiveSchedule busy = refreshed;
    NoteLiveInput(&busy, 4999 + LIVE_MAX_STALE_MS, LiveInput::Other);
    LiveSchedule released = refreshed;
    NoteLiveInput(&released, 5100, LiveInput::ButtonRelease);
    LiveSchedule stopped = released;
    StopLiveSchedule(&stopped);
    const Case cases[] = {
        {"mouse mode begins: at once", Running(1000), 1000, false, {true, false, 0}},
        {"a release: after the settling time", released, 5100, false, {false, false, LIVE_SETTLE_MS}},
        {"a release, settled: ahead of the interval", released, 5100 + LIVE_SETTLE_MS, false, {true, false, 0}},
        {"a release, then input waiting: input first", released, 5500, true, {false, false, LIVE_QUIET_MS}},
        {"just refreshed: the interval first", refreshed, 5050, false, {false, false, 150}},
        {"interval over, nothing sent: now", refreshed, 5000 + INTERVAL, false, {true, false, 0}},
        {"interval over, input waiting: input first", refreshed, 6000, true, {false, false, LIVE_QUIET_MS}},
        {"interval over, a move just sent: until quiet", moved, 5210, false, {false, false, LIVE_QUIET_MS - 20}},
        {"interval over, quiet again: now", moved, 5190 + LIVE_QUIET_MS, false, {true, false, 0}},
        {"moves without a pause: never staler than the bound", busy, 5000 + LIVE_MAX_STALE_MS, false,
         {true, false, 0}},
        {"mouse mode over: nothing more", stopped, 9000, false, {false, true, 0}},
    };
    for (const Case& c : cases) {
        const LiveDecision decision = DecideLiveRefresh(c.schedule, INTERVAL, c.now, c.inputWaiting);
        EXPECT_EQ(decision.refreshNow, c.want.refreshNow) << c.what;
        EXPECT_EQ(decision.stop, c.want.stop) << c.what;
        if (!c.want.refreshNow && !c.want.stop) {
            EXPECT_EQ(decision.waitMs, c.want.waitMs) << c.what;
        }
    }
}

// A person who keeps moving the mouse still sees the screen change: a refresh comes at least once
// per stale bound, and between two refreshes every move goes out.
TEST(DecideLiveRefresh, AStreamOfMovesNeitherStopsRefreshesNorQueuesBehindThem) {
    LiveSchedule schedule = Running(0);
    NoteLiveRefresh(&schedule, 0);
    int refreshes = 0;
    for (uint64_t now = 1; now <= 10000; ++now) {
        if (now % 10 == 0) {
            // A move arrives every 10 ms; it is waiting when the schedule is asked.
            EXPECT_FALSE(DecideLiveRefresh(schedule, INTERVAL, now, true).refreshNow) << now;
            NoteLiveInput(&schedule, now, LiveInput::Other);
        }
        if (DecideLiveRefresh(schedule, INTERVAL, now, false).refreshNow) {
            ++refreshes;
            NoteLiveRefresh(&schedule, now);
        }
    }
    EXPECT_GE(refreshes, 9);
    EXPECT_LE(refreshes, 10);
}

// Frames that take longer than the gap between the two clicks of a double click: the device must
// still get both presses within its double-click time, so no frame may start between them. The
// first press may wait for a frame already under way; nothing after it waits.
TEST(DecideLiveRefresh, NoFrameSplitsADoubleClick) {
    constexpr uint32_t DOUBLE_CLICK = 500;
    constexpr uint64_t FRAME = 450;
    for (uint64_t start = 3000; start < 3000 + FRAME + INTERVAL; start += 25) {
        SCOPED_TRACE(start);
        const struct {
            uint64_t at;
            LiveInput input;
        } clicks[] = {{start, LiveInput::ButtonPress}, {start + 80, LiveInput::ButtonRelease},
                      {start + 200, LiveInput::ButtonPress}, {start + 280, LiveInput::ButtonRelease}};
        uint64_t sent[4] = {};
        LiveSchedule schedule = Running(0, DOUBLE_CLICK);
        size_t next = 0;
        for (uint64_t now = 0, busyUntil = 0; now < start + 3000; ++now) {
            if (now < busyUntil) continue;  // a frame holds the stream
            for (; next < 4 && clicks[next].at <= now; ++next) {
                sent[next] = now;
                NoteLiveInput(&schedule, now, clicks[next].input);
            }
            if (DecideLiveRefresh(schedule, INTERVAL, now, false).refreshNow) {
                busyUntil = now + FRAME;
                NoteLiveRefresh(&schedule, busyUntil);
            }
        }
        ASSERT_EQ(next, 4u);
        EXPECT_LE(sent[0] - start, FRAME);
        for (size_t i = 1; i < 4; ++i) EXPECT_EQ(sent[i], std::max(clicks[i].at, sent[0])) << i;
    }
}

// Once the double-click time since the press is over, the click's own refresh comes at once;
// before it, none. Frames do not wait for it.
TEST(DecideLiveRefresh, AClickRefreshesOnceTheDoubleClickTimeIsOver) {
    LiveSchedule schedule = Running(0, 500);
    NoteLiveRefresh(&schedule, 100);
    NoteLiveInput(&schedule, 1000, LiveInput::ButtonPress);
    NoteLiveInput(&schedule, 1080, LiveInput::ButtonRelease);
    const LiveDecision held = DecideLiveRefresh(schedule, INTERVAL, 1080 + LIVE_SETTLE_MS, false);
    EXPECT_FALSE(held.refreshNow);
    EXPECT_EQ(held.waitMs, 1500u - 1080 - LIVE_SETTLE_MS);
    EXPECT_TRUE(DecideLiveRefresh(schedule, INTERVAL, 1500, false).refreshNow);

    // A frame carries a click's change in few bytes, and a second press waits behind no more: the
    // click's frame comes once the device has drawn it.
    LiveSchedule frames = Running(0, 500);
    UseLiveFrames(&frames);
    NoteLiveRefresh(&frames, 100);
    NoteLiveInput(&frames, 1000, LiveInput::ButtonPress);
    NoteLiveInput(&frames, 1080, LiveInput::ButtonRelease);
    EXPECT_FALSE(DecideLiveRefresh(frames, INTERVAL, 1080 + LIVE_SETTLE_MS - 1, false).refreshNow);
    EXPECT_TRUE(DecideLiveRefresh(frames, INTERVAL, 1080 + LIVE_SETTLE_MS, false).refreshNow);
}

// Frames carry only what changed: they follow one another at the interval while the person types,
// and rest longer while the screen stays the same, until the next input or change.
TEST(DecideLiveRefresh, FramesNeedNoPauseAndRestWhileNothingChanges) {
    constexpr uint32_t SHORT = 20;
    LiveSchedule schedule = Running(0);
    UseLiveFrames(&schedule);
    NoteLiveRefresh(&schedule, 1000, LiveRefresh::Shown);
    NoteLiveInput(&schedule, 1010, LiveInput::Other);
    EXPECT_EQ(DecideLiveRefresh(schedule, SHORT, 1015, false).waitMs, 5u) << "the interval, not a pause in the typing";
    EXPECT_TRUE(DecideLiveRefresh(schedule, SHORT, 1020, false).refreshNow);
    EXPECT_EQ(DecideLiveRefresh(schedule, SHORT, 1020, true).waitMs, SHORT) << "input first, then soon a frame";

    struct Case {
        uint32_t intervalMs;
        uint32_t unchanged;
        uint32_t rest;
    };
    const Case cases[] = {
        {SHORT, 0, SHORT}, {SHORT, 2, SHORT}, {SHORT, 3, 40}, {SHORT, 4, 80}, {SHORT, 5, 160},
        {SHORT, 6, LIVE_LONGEST_REST_MS}, {SHORT, 1000, LIVE_LONGEST_REST_MS},
        {0, 2, 0}, {0, 3, 20}, {0, 9, LIVE_LONGEST_REST_MS},         // /live:0 rests too
        {500, 9, 500}, {60000, 99, 60000},                             // a long rest asked for stays
    };
    for (const Case& c : cases) {
        LiveSchedule run = Running(0);
        UseLiveFrames(&run);
        NoteLiveRefresh(&run, 2000, LiveRefresh::Shown);
        for (uint32_t i = 0; i < c.unchanged; ++i) NoteLiveRefresh(&run, 2000, LiveRefresh::Unchanged);
        EXPECT_EQ(LiveRestMs(run, c.intervalMs), c.rest) << c.intervalMs << " ms, " << c.unchanged << " unchanged";
        const LiveDecision decision = DecideLiveRefresh(run, c.intervalMs, 2000, false);
        EXPECT_EQ(decision.refreshNow, c.rest == 0);
        if (c.rest != 0) {
            EXPECT_EQ(decision.waitMs, c.rest);
        }
    }

    for (int i = 0; i < 9; ++i) NoteLiveRefresh(&schedule, 3000, LiveRefresh::Unchanged);
    EXPECT_EQ(LiveRestMs(schedule, SHORT), LIVE_LONGEST_REST_MS);
    LiveSchedule typed = schedule;
    NoteLiveInput(&typed, 3001, LiveInput::Other);
    EXPECT_EQ(LiveRestMs(typed, SHORT), SHORT) << "the next input";
    NoteLiveRefresh(&schedule, 3100, LiveRefresh::Shown);
    EXPECT_EQ(LiveRestMs(schedule, SHORT), SHORT) << "the next change";
}

// While the module is asked whether it sends frames nothing is refreshed; an answer in time
// decides, a late one or none leaves this mouse mode with captures.
TEST(DecideLiveRefresh, NoRefreshWhileFramesAreAskedForAndCapturesOnceTheAnswerIsLate) {
    const uint32_t DEADLINE = LIVE_FRAMES_ANSWER_MS;
    struct Case {
        const char* what;
        bool answered;
        uint64_t answeredAt;
        bool offered, frames;
    } const cases[] = {
        {"offered at once", true, 1005, true, true},
        {"not offered", true, 1005, false, false},
        {"offered just in time", true, 1000 + DEADLINE - 1, true, true},
        {"offered too late", true, 1000 + DEADLINE, true, false},
        {"no answer", false, 0, false, false},
    };
    for (const Case& c : cases) {
        LiveSchedule schedule = Running(1000);
        AwaitLiveFrames(&schedule, 1000);
        LiveDecision decision = DecideLiveRefresh(schedule, 20, 1000, false);
        EXPECT_FALSE(decision.refreshNow) << c.what;
        EXPECT_EQ(decision.waitMs, DEADLINE) << c.what << ": asks again at the deadline";
        EXPECT_EQ(DecideLiveRefresh(schedule, 20, 1000 + DEADLINE - 1, true).waitMs, 1u) << c.what << ": input too";
        if (c.answered) TakeLiveFramesAnswer(&schedule, c.answeredAt, c.offered);
        EXPECT_EQ(schedule.frames, c.frames) << c.what;
        const uint64_t then = c.answered ? c.answeredAt : 1000 + DEADLINE;
        EXPECT_TRUE(DecideLiveRefresh(schedule, 20, then, false).refreshNow) << c.what << ": the first refresh";
    }
}

// A box of ours on the window, or a picture nobody sees, comes before everything the schedule
// says: before a refresh that is due, before input, and before a schedule that has stopped, so
// that the timer keeps asking until the box is gone.
TEST(DecideLiveRefresh, AHeldWindowThenAHiddenPictureComeFirst) {
    LiveSchedule stopped = Running(1000);
    StopLiveSchedule(&stopped);
    const struct {
        const char* what;
        LiveSchedule schedule;
        bool inputWaiting;
        LiveWindow window;
        LiveDecision want;
    } cases[] = {
        {"due, shown: now", Running(1000), false, {false, false}, {true, false, 0}},
        {"due, held", Running(1000), false, {true, false}, {false, false, LIVE_HELD_RETRY_MS}},
        {"due, held and hidden", Running(1000), false, {true, true}, {false, false, LIVE_HELD_RETRY_MS}},
        {"due, hidden", Running(1000), false, {false, true}, {false, false, LIVE_HIDDEN_RETRY_MS}},
        {"input waiting, hidden", Running(1000), true, {false, true}, {false, false, LIVE_HIDDEN_RETRY_MS}},
        {"stopped, held: ask again", stopped, false, {true, false}, {false, false, LIVE_HELD_RETRY_MS}},
        {"stopped, shown: nothing more", stopped, false, {false, false}, {false, true, 0}},
    };
    for (const auto& c : cases) {
        const LiveDecision decision = DecideLiveRefresh(c.schedule, INTERVAL, 1000, c.inputWaiting, c.window);
        EXPECT_EQ(decision.refreshNow, c.want.refreshNow) << c.what;
        EXPECT_EQ(decision.stop, c.want.stop) << c.what;
        EXPECT_EQ(decision.waitMs, c.want.waitMs) << c.what;
    }
}

// What each record sent is to the schedule, and which ones want the next decision sooner than
// the timer was set for.
TEST(NoteLiveInput, AReleaseOrInputBetweenFramesWantsTheNextDecisionSooner) {
    const struct {
        uint16_t code;
        bool frames;
        LiveInput input;
        bool sooner;
    } cases[] = {
        {CODE_KEYDOWN, false, LiveInput::Other, false},
        {CODE_MOUSEMOVE, false, LiveInput::Other, false},
        {CODE_LBUTTONDOWN, false, LiveInput::ButtonPress, false},
        {CODE_RBUTTONDOWN, false, LiveInput::ButtonPress, false},
        {CODE_LBUTTONUP, false, LiveInput::ButtonRelease, true},
        {CODE_RBUTTONUP, false, LiveInput::ButtonRelease, true},
        {CODE_KEYDOWN, true, LiveInput::Other, true},
        {CODE_LBUTTONDOWN, true, LiveInput::ButtonPress, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LiveInputOf(c.code), c.input) << std::hex << c.code;
        LiveSchedule schedule = Running(0);
        if (c.frames) UseLiveFrames(&schedule);
        EXPECT_EQ(NoteLiveInput(&schedule, 100, LiveInputOf(c.code)), c.sooner)
            << std::hex << c.code << (c.frames ? " with frames" : "");
    }
}

// A dropped frame is no unchanged one: the key frame that follows comes at the usual pace. A
// stopped refresh ends the schedule.
TEST(NoteLiveRefresh, ADroppedFrameKeepsThePaceAndAStoppedRefreshEndsTheSchedule) {
    constexpr uint32_t SHORT = 20;
    LiveSchedule schedule = Running(0);
    UseLiveFrames(&schedule);
    for (int i = 0; i < 5; ++i) NoteLiveRefresh(&schedule, 1000, LiveRefresh::Unchanged);
    ASSERT_GT(LiveRestMs(schedule, SHORT), SHORT);
    NoteLiveRefresh(&schedule, 1000, LiveRefresh::Dropped);
    EXPECT_EQ(LiveRestMs(schedule, SHORT), SHORT);
    EXPECT_TRUE(schedule.running);
    NoteLiveRefresh(&schedule, 1000, LiveRefresh::Stopped);
    EXPECT_TRUE(DecideLiveRefresh(schedule, SHORT, 5000, false).stop);
}

}  // namespace
