// The host core and the desktop half against each other over loopback, with a fake module loader.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "link/client.h"
#include "link/hello.h"
#include "link/host.h"
#include "link/tests/bad_clients.h"
#include "link/wire.h"

namespace {

using namespace std::chrono_literals;

const LinkKey TEST_KEY = {0x6B, 0x65, 0x79, 3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                          16,   17,   18,   19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

HostSettings PairedSettings(unsigned requestTimeoutMs = 10000) {
    HostSettings settings;
    settings.requestTimeoutMs = requestTimeoutMs;
    settings.hasKey = true;
    settings.key = TEST_KEY;
    return settings;
}

// What the fake exports saw, for the tests to wait on.
struct ExportLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<size_t> failedReadMoved;  // bytes moved by each Read that failed
    int running = 0;
    int connectionsEnded = 0;  // "end" lines of the host: a connection fully served, session freed
    std::vector<std::string> lines;
    std::vector<std::string> sent;  // "sent" lines: what each session's export wrote
    bool boxOpen = false;           // a Box export shows its box

    void HostSaid(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        if (line.rfind("end ", 0) == 0) ++connectionsEnded;
        lines.push_back(line);
        if (line.rfind("sent ", 0) == 0) sent.push_back(line.substr(line.find(' ', 5) + 1));
        changed.notify_all();
    }

    template <typename Predicate>
    bool WaitFor(Predicate predicate) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 5s, predicate);
    }
};

// "Echo": reads a u32 length and that many bytes, writes them back; a zero length ends the session.
class EchoExport : public ModuleExport {
public:
    explicit EchoExport(ExportLog& log) : log_(log) {}
    void Run(std::vector<uint8_t>&, LinkStream& stream) override {
        Count(+1);
        for (;;) {
            uint8_t size[4];
            size_t moved = 0;
            if (!stream.Read(size, sizeof(size), &moved)) {
                Failed(moved);
                break;
            }
            std::vector<uint8_t> bytes(GetU32(size));
            if (bytes.empty()) break;
            if (!stream.Read(bytes.data(), bytes.size(), &moved)) {
                Failed(moved);
                break;
            }
            if (!stream.Write(bytes.data(), bytes.size())) break;
        }
        Count(-1);
    }
    // Without a stream it answers its input.
    uint32_t RunBlock(std::vector<uint8_t>& input, BlockOutput* output) override {
        output_ = input;
        *output = {output_.data(), output_.size()};
        return LINK_OK;
    }

private:
    void Count(int delta) {
        std::lock_guard<std::mutex> lock(log_.mutex);
        log_.running += delta;
        log_.changed.notify_all();
    }
    void Failed(size_t moved) {
        std::lock_guard<std::mutex> lock(log_.mutex);
        log_.failedReadMoved.push_back(moved);
    }
    ExportLog& log_;
    std::vector<uint8_t> output_;
};

// "Answer", in block mode: its input is a u32 result and a u32 size; it answers that result and
// that many bytes of output. It has no stream mode.
class AnswerExport : public ModuleExport {
public:
    void Run(std::vector<uint8_t>&, LinkStream&) override {}
    uint32_t RunBlock(std::vector<uint8_t>& input, BlockOutput* output) override {
        output_.resize(GetU32(&input[4]));
        for (size_t i = 0; i < output_.size(); ++i) output_[i] = static_cast<uint8_t>(i % 251);
        *output = {output_.data(), output_.size()};
        return GetU32(&input[0]);
    }

private:
    std::vector<uint8_t> output_;
};

// "Box": reads 4-byte records until its stream ends; the record "BOX!" opens a box on the device,
// which stays open until the host interrupts the export (nobody else is there to close it).
class BoxExport : public ModuleExport {
public:
    explicit BoxExport(ExportLog& log) : log_(log) {}
    void Run(std::vector<uint8_t>&, LinkStream& stream) override {
        uint8_t record[4];
        while (stream.Read(record, sizeof(record))) {
            if (std::string(record, record + 4) != "BOX!") continue;
            std::unique_lock<std::mutex> lock(log_.mutex);
            log_.boxOpen = true;
            log_.changed.notify_all();
            log_.changed.wait(lock, [&] { return !log_.boxOpen; });
        }
    }
    uint32_t RunBlock(std::vector<uint8_t>&, BlockOutput*) override { return LINK_E_FAIL; }
    void Interrupt() override {
        std::lock_guard<std::mutex> lock(log_.mutex);
        log_.boxOpen = false;
        log_.changed.notify_all();
    }

private:
    ExportLog& log_;
};

// The module folder holds one module, echo.dll, with the exports Echo, Answer and Box.
class FakeLoader : public ModuleLoader {
public:
    uint32_t Find(const std::u16string& fileName, const std::string& exportName,
                  std::unique_ptr<ModuleExport>* found) override {
        if (fileName != u"echo.dll") return LINK_E_MOD_NOT_FOUND;
        if (exportName == "Answer") {
            *found = std::make_unique<AnswerExport>();
            return LINK_OK;
        }
        if (exportName == "Box") {
            *found = std::make_unique<BoxExport>(log);
            return LINK_OK;
        }
        if (exportName != "Echo") return LINK_E_PROC_NOT_FOUND;
        *found = std::make_unique<EchoExport>(log);
        return LINK_OK;
    }
    ExportLog log;
};

// What an invoke sends after its hello.
std::vector<uint8_t> InvokeBytes(const std::u16string& dll, const std::u16string& function, size_t inputSize) {
    return EncodeInvokeRequest({dll, function, std::vector<uint8_t>(inputSize, 0x5A)});
}

std::vector<uint8_t> EchoRequest(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> bytes;
    PutU32(&bytes, static_cast<uint32_t>(payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Collects what a PresenceWatch reports.
struct PresenceEvents {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint32_t> results;
    int ends = 0;

    void Start(PresenceWatch& watch, const LinkAddress& address) {
        watch.Start(
            address, TEST_KEY,
            [this](uint32_t result) {
                std::lock_guard<std::mutex> lock(mutex);
                results.push_back(result);
                changed.notify_all();
            },
            [this] {
                std::lock_guard<std::mutex> lock(mutex);
                ++ends;
                changed.notify_all();
            });
    }
    template <typename Predicate>
    bool WaitFor(Predicate predicate, std::chrono::milliseconds limit = 5000ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, predicate);
    }
};

class LinkHostTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartLinkSockets());
        ASSERT_TRUE(host_.Start({"127.0.0.1", 0}));
    }

    std::unique_ptr<LinkStream> Connect() {
        LinkSocket socket = ConnectLink(host_.Listening());
        EXPECT_NE(socket, NO_LINK_SOCKET);
        return std::make_unique<LinkStream>(socket);
    }

    // Sends an invoke's hello and then these bytes as its request, and reads the u32 answer; false
    // when the host closed without one.
    bool Ask(const std::vector<uint8_t>& request, uint32_t* answer, std::unique_ptr<LinkStream>* kept = nullptr) {
        auto stream = Connect();
        EXPECT_EQ(SendHello(*stream, LINK_KIND_INVOKE, TEST_KEY, request), HelloOutcome::Proved);
        uint8_t raw[4];
        bool answered = stream->Read(raw, sizeof(raw));
        *answer = GetU32(raw);
        if (kept) *kept = std::move(stream);
        return answered;
    }

    // Ends an open Echo session and waits until the host has closed it.
    static void EndSession(LinkStream& stream) {
        std::vector<uint8_t> end = EchoRequest({});
        stream.Write(end.data(), end.size());
        uint8_t none;
        EXPECT_FALSE(stream.Read(&none, 1));
    }

    FakeLoader loader_;
    LinkHost host_{loader_, [this](const std::string& line) { loader_.log.HostSaid(line); }, PairedSettings()};
};

TEST_F(LinkHostTest, BadHellosAreClosedWithoutAnswer) {
    std::vector<uint8_t> badKind = EncodeHello(LINK_KIND_INVOKE, {});
    badKind[6] = 9;
    const std::vector<std::vector<uint8_t>> hellos = {
        {'X', 'V', 'L', 'K', 3, 0, 2, 0},  // magic
        {'M', 'V', 'L', 'K', 4, 0, 2, 0},  // version
        badKind,
    };
    for (const auto& hello : hellos) {
        auto stream = Connect();
        EXPECT_TRUE(stream->Write(hello.data(), hello.size()));
        uint8_t answer[4];
        EXPECT_FALSE(stream->Read(answer, sizeof answer)) << testing::PrintToString(hello);
    }
}

// The whole table of hostile clients against a host with a small bound and a short time limit;
// after each, a good session opens. The log shows every refusal, one line each, names escaped.
TEST(LinkHostBadClients, RefusedOrSurvivedAndTheNextSessionOpens) {
    FakeLoader loader;
    HostSettings settings = PairedSettings(1500);
    settings.helloTimeoutMs = 500;
    settings.maxConnections = 4;
    LinkHost host(loader, [&](const std::string& line) { loader.log.HostSaid(line); }, settings);
    ASSERT_TRUE(StartLinkSockets());
    ASSERT_TRUE(host.Start({"127.0.0.1", 0}));
    BadClientTarget target;
    target.address = host.Listening();
    target.key = TEST_KEY;
    target.maxConnections = settings.maxConnections;
    target.helloTimeoutMs = settings.helloTimeoutMs;
    target.requestTimeoutMs = settings.requestTimeoutMs;
    target.echoModule = u"echo";
    target.echoFunction = u"Echo";
    target.notDeviceExports = {{u"rapi", u"CeRapiInitEx"}, {u"DeviceHost.exe", u"main"}, {u"echo", u"DllMain"}};
    for (const BadClientResult& result : RunBadClients(target)) EXPECT_EQ(result.failure, "") << result.name;

    host.Stop();
    std::lock_guard<std::mutex> lock(loader.log.mutex);
    std::string log;
    for (const std::string& line : loader.log.lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        log += line + "\n";
    }
    for (const char* refusal : {": wrong pairing key", ": hello without its whole nonce",
                                ": version 1 or 2 hello, which proves nothing", ": no hello yet, closed to make room",
                                ": hello not in within 500 ms",
                                ": hello and request not in within 1500 ms"})
        EXPECT_NE(log.find(refusal), std::string::npos) << refusal << " not in:\n" << log;
    EXPECT_NE(log.find(" LinkEcho\\x0Aresult 1 0x00000000\\x0Aend 1 Echo 8\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" echo Echo\\x0D\\x0Aresult 2 0x00000000 8\n"), std::string::npos) << log;
}

// A host without the desktop's key, with none or another, cannot prove it: every kind of
// connection fails as from a host that did not prove the key, and the host logs why.
TEST(LinkHostBadClients, AHostWithoutTheKeyServesNobody) {
    HostSettings otherKey = PairedSettings();
    otherKey.key[0] ^= 1;
    const struct {
        const char* what;
        HostSettings settings;
        const char* refusal;
    } cases[] = {
        {"no key", HostSettings{}, "this host has no pairing key"},
        {"another key", otherKey, "no proof from the client"},
    };
    for (const auto& c : cases) {
        FakeLoader loader;
        LinkHost host(loader, [&](const std::string& line) { loader.log.HostSaid(line); }, c.settings);
        ASSERT_TRUE(host.Start({"127.0.0.1", 0}));
        std::unique_ptr<LinkStream> stream;
        std::vector<uint8_t> output;
        EXPECT_EQ(InvokeOverLink(host.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &stream), LINK_E_HOST_UNPROVED)
            << c.what;
        EXPECT_EQ(BlockInvokeOverLink(host.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &output), LINK_E_HOST_UNPROVED)
            << c.what;
        PresenceWatch watch(20);
        PresenceEvents events;
        events.Start(watch, host.Listening());
        EXPECT_TRUE(events.WaitFor([&] { return !events.results.empty(); })) << c.what;
        watch.Stop();
        EXPECT_EQ(events.results, std::vector<uint32_t>{LINK_E_HOST_UNPROVED}) << c.what;
        ASSERT_TRUE(loader.log.WaitFor([&] { return loader.log.connectionsEnded == 3; })) << c.what;
        std::lock_guard<std::mutex> lock(loader.log.mutex);
        for (const char* id : {"1", "2", "3"}) {
            const std::string refused = std::string("refused ") + id + ": " + c.refusal;
            EXPECT_NE(std::find(loader.log.lines.begin(), loader.log.lines.end(), refused), loader.log.lines.end())
                << c.what << ": " << refused;
        }
    }
}

TEST_F(LinkHostTest, InvokeAnswers) {
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        uint32_t answer;
    };
    std::vector<uint8_t> inputTooLong = InvokeBytes(u"echo", u"Echo", 0);
    inputTooLong.resize(inputTooLong.size() - 4);
    PutU32(&inputTooLong, LINK_INPUT_MAX_BYTES + 1);  // announced, never sent: refused before reading it
    const Case cases[] = {
        {"name without extension", InvokeBytes(u"echo", u"Echo", 8), LINK_OK},
        {"name with extension", InvokeBytes(u"echo.dll", u"Echo", 0), LINK_OK},
        {"largest input", InvokeBytes(u"echo", u"Echo", LINK_INPUT_MAX_BYTES), LINK_OK},
        {"input too long", inputTooLong, LINK_E_INVALIDARG},
        {"name too long", InvokeBytes(std::u16string(256, u'e'), u"Echo", 0), LINK_E_INVALIDARG},
        {"longest name", InvokeBytes(std::u16string(255, u'e'), u"Echo", 0), LINK_E_MOD_NOT_FOUND},
        {"function name too long", InvokeBytes(u"echo", std::u16string(256, u'E'), 0), LINK_E_INVALIDARG},
        {"backslash", InvokeBytes(u"..\\echo", u"Echo", 0), LINK_E_INVALIDARG},
        {"slash", InvokeBytes(u"sub/echo", u"Echo", 0), LINK_E_INVALIDARG},
        {"drive", InvokeBytes(u"C:echo", u"Echo", 0), LINK_E_INVALIDARG},
        {"dot dot", InvokeBytes(u"..", u"Echo", 0), LINK_E_INVALIDARG},
        {"module not in folder", InvokeBytes(u"other", u"Echo", 0), LINK_E_MOD_NOT_FOUND},
        {"missing export", InvokeBytes(u"echo", u"Missing", 0), LINK_E_PROC_NOT_FOUND},
    };
    for (const Case& c : cases) {
        uint32_t answer = 0;
        std::unique_ptr<LinkStream> stream;
        ASSERT_TRUE(Ask(c.request, &answer, &stream)) << c.what;
        EXPECT_EQ(answer, c.answer) << c.what;
        if (answer == LINK_OK) {
            EndSession(*stream);
        } else {
            uint8_t none;
            EXPECT_FALSE(stream->Read(&none, 1)) << c.what << ": connection left open after a failure";
        }
    }
}

TEST_F(LinkHostTest, EchoesByteForByteThroughSmallWritesAndReads) {
    std::unique_ptr<LinkStream> stream;
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {1, 0, 0, 0, 0, 0, 0, 0}}, &stream), LINK_OK);
    std::vector<uint8_t> payload(5000);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7 + i / 256);
    std::vector<uint8_t> request = EchoRequest(payload);
    for (size_t at = 0; at < request.size(); at += 4)
        ASSERT_TRUE(stream->Write(&request[at], std::min<size_t>(4, request.size() - at)));
    std::vector<uint8_t> echoed(payload.size());
    for (size_t at = 0; at < echoed.size(); at += 4) ASSERT_TRUE(stream->Read(&echoed[at], 4));
    EXPECT_EQ(echoed, payload);
    EndSession(*stream);
    // The log counts the export's bytes, not the host's own answer before them.
    ExportLog& log = loader_.log;
    ASSERT_TRUE(log.WaitFor([&] { return !log.sent.empty(); }));
    EXPECT_EQ(log.sent, std::vector<std::string>{"5000"});
}

TEST_F(LinkHostTest, SecondInvokeWhileOneRunsIsBusy) {
    std::unique_ptr<LinkStream> first, second, third;
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &first), LINK_OK);
    EXPECT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &second), LINK_E_BUSY);
    EXPECT_EQ(second, nullptr);
    EndSession(*first);
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &third), LINK_OK);
    EndSession(*third);
}

// A host of one connection: it takes the hello, reads a request of a known size and answers the
// given bytes; frozen, it then holds the connection open, saying nothing more, until the client
// leaves.
class ScriptedHost {
public:
    ScriptedHost(size_t requestSize, std::vector<uint8_t> answer, bool frozen = false) {
        listener_ = ListenLink({"127.0.0.1", 0}, &port_);
        EXPECT_NE(listener_, NO_LINK_SOCKET);
        server_ = std::thread([this, requestSize, answer, frozen] {
            LinkStream peer(AcceptLink(listener_));
            EXPECT_NE(ReceiveHello(peer, &TEST_KEY).kind, 0);
            std::vector<uint8_t> request(requestSize);
            peer.Read(request.data(), request.size());
            peer.Write(answer.data(), answer.size());
            uint8_t byte;
            if (frozen) peer.Read(&byte, 1);
        });
    }
    ~ScriptedHost() {
        server_.join();
        CloseLink(listener_);
    }
    LinkAddress Address() const { return {"127.0.0.1", port_}; }

private:
    LinkSocket listener_ = NO_LINK_SOCKET;
    uint16_t port_ = 0;
    std::thread server_;
};

std::vector<uint8_t> AnswerInput(uint32_t result, uint32_t size) {
    std::vector<uint8_t> input;
    PutU32(&input, result);
    PutU32(&input, size);
    return input;
}

TEST_F(LinkHostTest, BlockInvokesAnswerTheExportsResultAndOutput) {
    struct Case {
        const char* what;
        InvokeRequest request;
        uint32_t result;
        size_t outputSize;
    };
    const Case cases[] = {
        {"no output", {u"echo", u"Answer", AnswerInput(LINK_OK, 0)}, LINK_OK, 0},
        {"largest output", {u"echo", u"Answer", AnswerInput(LINK_OK, LINK_OUTPUT_MAX_BYTES)}, LINK_OK,
         LINK_OUTPUT_MAX_BYTES},
        {"output too large", {u"echo", u"Answer", AnswerInput(LINK_OK, LINK_OUTPUT_MAX_BYTES + 1)},
         LINK_E_OUTPUT_TOO_LARGE, 0},
        {"a failure with output", {u"echo", u"Answer", AnswerInput(0x80070005, 3)}, 0x80070005, 3},
        {"module not in folder", {u"other", u"Answer", {}}, LINK_E_MOD_NOT_FOUND, 0},
        {"missing export", {u"echo", u"Missing", {}}, LINK_E_PROC_NOT_FOUND, 0},
        {"path in the name", {u"..\\echo", u"Answer", {}}, LINK_E_INVALIDARG, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> output(7, 0xEE);
        EXPECT_EQ(BlockInvokeOverLink(host_.Listening(), TEST_KEY, c.request, &output), c.result) << c.what;
        ASSERT_EQ(output.size(), c.outputSize) << c.what;
        for (size_t i = 0; i < output.size(); ++i) ASSERT_EQ(output[i], i % 251) << c.what << " at " << i;
    }
    std::vector<uint8_t> input(LINK_INPUT_MAX_BYTES), output;
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>(i * 7 + i / 256);
    EXPECT_EQ(BlockInvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", input}, &output), LINK_OK);
    EXPECT_EQ(output, input);
}

TEST_F(LinkHostTest, BlockInvokeIsServedWhileASessionRuns) {
    std::unique_ptr<LinkStream> session;
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &session), LINK_OK);
    std::vector<uint8_t> output;
    EXPECT_EQ(BlockInvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {4, 5, 6}}, &output), LINK_OK);
    EXPECT_EQ(output, (std::vector<uint8_t>{4, 5, 6}));
    // It took no session slot, and left the session as it was.
    std::unique_ptr<LinkStream> second;
    EXPECT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &second), LINK_E_BUSY);
    std::vector<uint8_t> echo = EchoRequest({9, 8});
    uint8_t echoed[2] = {};
    ASSERT_TRUE(session->Write(echo.data(), echo.size()));
    ASSERT_TRUE(session->Read(echoed, 2));
    EXPECT_EQ(echoed[1], 8);
    EndSession(*session);
}

TEST(LinkBlockInvoke, BadAnswersFail) {
    struct Case {
        const char* what;
        std::vector<uint8_t> answer;
    };
    const Case cases[] = {
        {"closed after the request", {}},
        {"no output size", {0, 0, 0, 0}},
        {"output cut short", {0, 0, 0, 0, 3, 0, 0, 0, 1, 2}},
        {"output over the bound", {0, 0, 0, 0, 0x01, 0x00, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        ScriptedHost host(EncodeInvokeRequest({u"echo", u"Echo", {}}).size(), c.answer);
        std::vector<uint8_t> output(1);
        EXPECT_EQ(BlockInvokeOverLink(host.Address(), TEST_KEY, {u"echo", u"Echo", {}}, &output), LINK_E_FAIL)
            << c.what;
        EXPECT_TRUE(output.empty()) << c.what;
    }
}

TEST_F(LinkHostTest, PeerClosingMidRecordFailsTheExportsRead) {
    std::unique_ptr<LinkStream> stream;
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &stream), LINK_OK);
    std::vector<uint8_t> partial = EchoRequest(std::vector<uint8_t>(100, 1));
    partial.resize(4 + 10);
    ASSERT_TRUE(stream->Write(partial.data(), partial.size()));
    stream.reset();
    ExportLog& log = loader_.log;
    ASSERT_TRUE(log.WaitFor([&] { return log.running == 0 && !log.failedReadMoved.empty(); }));
    EXPECT_EQ(log.failedReadMoved, std::vector<size_t>{10});
}

// A peer that stays connected but sends nothing: with a read time-out a Read fails instead of
// waiting for ever, as if the link had dropped; reads that get their bytes are not affected.
TEST_F(LinkHostTest, AReadThatSeesNoByteFailsAfterItsTimeout) {
    std::unique_ptr<LinkStream> stream;
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &stream), LINK_OK);
    stream->SetReadTimeout(200);
    EXPECT_EQ(stream->ReadTimeout(), 200u);
    const std::vector<uint8_t> request = EchoRequest({1, 2, 3});
    ASSERT_TRUE(stream->Write(request.data(), request.size()));
    uint8_t echoed[3];
    ASSERT_TRUE(stream->Read(echoed, sizeof echoed));

    // The export now waits for the next request and says nothing. Should the time-out not work,
    // the watchdog ends the read after 20 s, and the elapsed time tells.
    std::promise<void> done;
    std::thread watchdog([&, finished = done.get_future()] {
        if (finished.wait_for(20s) == std::future_status::timeout) stream->Shutdown();
    });
    const auto started = std::chrono::steady_clock::now();
    uint8_t byte;
    size_t moved = 1;
    EXPECT_FALSE(stream->Read(&byte, 1, &moved));
    const auto elapsed = std::chrono::steady_clock::now() - started;
    done.set_value();
    watchdog.join();
    EXPECT_EQ(moved, 0u);
    EXPECT_GE(elapsed, 150ms);
    EXPECT_LT(elapsed, 10s);
    EndSession(*stream);
}

// A session whose desktop has gone while a box of its export waits: the host closes the box, and
// the next desktop's invoke gets the session instead of a busy failure.
TEST_F(LinkHostTest, ASessionWhoseDesktopHasGoneEndsDespiteABox) {
    for (bool endRecordSent : {false, true}) {
        std::unique_ptr<LinkStream> gone, next;
        ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Box", {}}, &gone), LINK_OK);
        ASSERT_TRUE(gone->Write("BOX!", 4));
        ExportLog& log = loader_.log;
        ASSERT_TRUE(log.WaitFor([&] { return log.boxOpen; }));
        // What the desktop sent last waits unread behind the box, as a closing record would.
        if (endRecordSent) {
            ASSERT_TRUE(gone->Write("END.", 4));
        }
        gone.reset();
        EXPECT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &next), LINK_OK) << endRecordSent;
        if (next) EndSession(*next);
        EXPECT_FALSE(log.boxOpen);
    }
    std::lock_guard<std::mutex> lock(loader_.log.mutex);
    EXPECT_EQ(std::count_if(loader_.log.lines.begin(), loader_.log.lines.end(),
                            [](const std::string& line) { return line.find(": its stream has gone") != std::string::npos; }),
              2);
}

// Stopping (the host's "quit") ends a session whose export waits in a box, within its limit.
TEST(LinkHostStop, EndsASessionWaitingInABox) {
    FakeLoader loader;
    LinkHost host(loader, nullptr, PairedSettings());
    ASSERT_TRUE(host.Start({"127.0.0.1", 0}));
    std::unique_ptr<LinkStream> session;
    ASSERT_EQ(InvokeOverLink(host.Listening(), TEST_KEY, {u"echo", u"Box", {}}, &session), LINK_OK);
    ASSERT_TRUE(session->Write("BOX!", 4));
    ASSERT_TRUE(loader.log.WaitFor([&] { return loader.log.boxOpen; }));
    EXPECT_TRUE(host.Stop(3000ms));
}

// A host with a bound of three, no hello deadline to speak of, and clients to fill it.
class LinkHostBound : public testing::Test {
protected:
    void Start(unsigned silenceGraceMs) {
        HostSettings settings = PairedSettings();
        settings.helloTimeoutMs = 10000;  // no connection is cut for lateness here
        settings.maxConnections = 3;
        settings.silenceGraceMs = silenceGraceMs;
        host_ = std::make_unique<LinkHost>(loader_, [&](const std::string& line) { loader_.log.HostSaid(line); }, settings);
        ASSERT_TRUE(host_->Start({"127.0.0.1", 0}));
    }

    static bool ClosedSoon(const LinkStream& stream) {
        pollfd watch{static_cast<int>(stream.Socket()), POLLIN, 0};
        uint8_t byte;
        return poll(&watch, 1, 2000) == 1 && ReceiveSome(stream.Socket(), &byte, 1) <= 0;
    }
    static bool StillOpen(const LinkStream& stream) {
        pollfd watch{static_cast<int>(stream.Socket()), POLLIN, 0};
        return poll(&watch, 1, 100) == 0;
    }
    static bool Prove(LinkStream& stream) {
        uint8_t status[4] = {1};
        return SendHello(stream, LINK_KIND_PRESENCE, TEST_KEY) == HelloOutcome::Proved && stream.Read(status, 4) &&
               GetU32(status) == 0;
    }
    std::unique_ptr<LinkStream> Presence() {
        ++admitted_;
        auto stream = std::make_unique<LinkStream>(ConnectLink(host_->Listening()));
        EXPECT_TRUE(Prove(*stream));
        return stream;
    }
    std::unique_ptr<LinkStream> Silent() {
        auto stream = std::make_unique<LinkStream>(ConnectLink(host_->Listening()));
        // Admitted once its thread logs it: the next connection is then surely the newer one.
        ++admitted_;
        EXPECT_TRUE(loader_.log.WaitFor([&] {
            return static_cast<size_t>(std::count_if(loader_.log.lines.begin(), loader_.log.lines.end(), [](const std::string& line) {
                       return line.rfind("connection ", 0) == 0;
                   })) >= admitted_;
        }));
        return stream;
    }
    size_t MadeRoom() {
        std::lock_guard<std::mutex> lock(loader_.log.mutex);
        return std::count_if(loader_.log.lines.begin(), loader_.log.lines.end(), [](const std::string& line) {
            return line.find(": no hello yet, closed to make room") != std::string::npos;
        });
    }

    FakeLoader loader_;
    std::unique_ptr<LinkHost> host_;
    size_t admitted_ = 0;
};

// At the bound the oldest connection without a proved key makes room; connections that proved it
// are never cut, and once all held ones have, a newcomer is refused.
TEST_F(LinkHostBound, CutsTheOldestUnpairedNeverAPairedOne) {
    Start(0);
    auto first = Presence();
    auto silent1 = Silent();
    auto silent2 = Silent();
    auto silent3 = Silent();  // the bound is full: the oldest silent one makes room
    EXPECT_TRUE(ClosedSoon(*silent1));
    auto second = Presence();  // makes room by cutting silent2
    EXPECT_TRUE(ClosedSoon(*silent2));
    auto third = Presence();  // and silent3
    EXPECT_TRUE(ClosedSoon(*silent3));
    auto refused = std::make_unique<LinkStream>(ConnectLink(host_->Listening()));
    EXPECT_TRUE(ClosedSoon(*refused));
    for (auto* paired : {&first, &second, &third}) EXPECT_TRUE(StillOpen(**paired)) << "a paired connection was cut";
    host_->Stop();
    EXPECT_EQ(MadeRoom(), 3u);
    std::lock_guard<std::mutex> lock(loader_.log.mutex);
    EXPECT_NE(std::find(loader_.log.lines.begin(), loader_.log.lines.end(), "refused 7: too many connections"),
              loader_.log.lines.end());
}

// The oldest connection is a desktop whose client has not run since its connect returned: it is
// not judged silent at once. Its hello comes within the grace, and a silent client makes room.
TEST_F(LinkHostBound, ADesktopNotYetHeardFromGetsItsMoment) {
    Start(500);
    auto desktop = Silent();
    auto silent1 = Silent();
    auto silent2 = Silent();
    auto newcomer = std::make_unique<LinkStream>(ConnectLink(host_->Listening()));
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(Prove(*desktop));
    EXPECT_TRUE(ClosedSoon(*silent1));
    EXPECT_TRUE(StillOpen(*desktop));
    host_->Stop();
    EXPECT_EQ(MadeRoom(), 1u);
}

TEST(LinkHostTimeout, SilentAndHalfClientsHoldUpNobody) {
    FakeLoader loader;
    LinkHost host(loader, nullptr, PairedSettings(300));
    ASSERT_TRUE(host.Start({"127.0.0.1", 0}));
    LinkStream silent(ConnectLink(host.Listening()));
    LinkStream half(ConnectLink(host.Listening()));
    std::vector<uint8_t> hello = EncodeHello(LINK_KIND_INVOKE, {});
    ASSERT_TRUE(half.Write(hello.data(), 12));

    std::unique_ptr<LinkStream> session;
    EXPECT_EQ(InvokeOverLink(host.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &session), LINK_OK);
    uint8_t none[4];
    size_t moved = 1;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(half.Read(none, 4, &moved));  // closed without an answer once the time is up
    EXPECT_FALSE(silent.Read(none, 4));
    EXPECT_EQ(moved, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    // The running session is not subject to the request time limit.
    std::vector<uint8_t> echo = EchoRequest({9, 8, 7});
    ASSERT_TRUE(session->Write(echo.data(), echo.size()));
    ASSERT_TRUE(session->Read(none, 3));
    EXPECT_EQ(none[2], 7);
}


TEST_F(LinkHostTest, DisconnectEndsPresenceOnceAndFailsABlockedRead) {
    PresenceWatch watch(20);
    PresenceEvents events;
    events.Start(watch, host_.Listening());
    ASSERT_TRUE(events.WaitFor([&] { return !events.results.empty(); }));
    EXPECT_EQ(events.results, std::vector<uint32_t>{LINK_OK});

    std::unique_ptr<LinkStream> stream;
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &stream), LINK_OK);
    auto blockedRead = std::async(std::launch::async, [&] {
        uint8_t record[4];
        size_t moved = 9;
        bool read = stream->Read(record, sizeof(record), &moved);
        return std::make_pair(read, moved);
    });
    host_.DisconnectAll();
    EXPECT_EQ(blockedRead.get(), std::make_pair(false, size_t{0}));
    ASSERT_TRUE(events.WaitFor([&] { return events.ends > 0; }));
    // The session is free again only once the host has finished both connections.
    ASSERT_TRUE(loader_.log.WaitFor([&] { return loader_.log.connectionsEnded == 2; }));
    watch.Stop();
    EXPECT_EQ(events.ends, 1);
    EXPECT_EQ(events.results.size(), 1u);

    // The host keeps listening and serving.
    std::unique_ptr<LinkStream> again;
    ASSERT_EQ(InvokeOverLink(host_.Listening(), TEST_KEY, {u"echo", u"Echo", {}}, &again), LINK_OK);
    EndSession(*again);
}

TEST(LinkPresence, KeepsTryingUntilAHostListens) {
    uint16_t port = 0;
    LinkSocket probe = ListenLink({"127.0.0.1", 0}, &port);
    ASSERT_NE(probe, NO_LINK_SOCKET);
    CloseLink(probe);  // a port nobody listens on, for now

    PresenceWatch watch(20);
    PresenceEvents events;
    events.Start(watch, {"127.0.0.1", port});
    EXPECT_FALSE(events.WaitFor([&] { return !events.results.empty(); }, 200ms));
    FakeLoader loader;
    LinkHost host(loader, nullptr, PairedSettings());
    ASSERT_TRUE(host.Start({"127.0.0.1", port}));
    ASSERT_TRUE(events.WaitFor([&] { return !events.results.empty(); }));
    EXPECT_EQ(events.results, std::vector<uint32_t>{LINK_OK});
    watch.Stop();  // ending it ourselves is no disconnection
    EXPECT_EQ(events.ends, 0);
}

TEST(LinkPresence, RefusalsAndBadAnswersFail) {
    struct Case {
        const char* what;
        std::vector<uint8_t> answer;
        uint32_t result;
    };
    const Case cases[] = {
        {"closed after the hello", {}, LINK_E_FAIL},
        {"half an answer", {0, 0}, LINK_E_FAIL},
        {"a status that is no failure", {1, 0, 0, 0}, LINK_E_FAIL},
        {"a failure status", {0x0E, 0x00, 0x07, 0x80}, 0x8007000E},
    };
    for (const Case& c : cases) {
        PresenceWatch watch(20);
        PresenceEvents events;
        {
            ScriptedHost host(0, c.answer);
            events.Start(watch, host.Address());
            EXPECT_TRUE(events.WaitFor([&] { return !events.results.empty(); })) << c.what;
        }
        watch.Stop();
        EXPECT_EQ(events.results, std::vector<uint32_t>{c.result}) << c.what;
        EXPECT_EQ(events.ends, 0) << c.what;
    }
}

// A host that has proved the key and then freezes, before or in the middle of its answer, costs
// the desktop half its answer's deadline and no more: presence, a session's invoke and a block
// invoke all fail as for a missing answer.
TEST(LinkClientDeadline, AFrozenHostFailsEveryWaitInTime) {
    const unsigned deadlineMs = 300;
    const InvokeRequest request{u"echo", u"Echo", {}};
    const size_t requestSize = EncodeInvokeRequest(request).size();
    const struct {
        const char* what;
        size_t requestSize;
        std::vector<uint8_t> answer;
        std::function<uint32_t(const LinkAddress&)> wait;
    } cases[] = {
        {"the presence status", 0, {},
         [&](const LinkAddress& address) {
             PresenceWatch watch(20, deadlineMs);
             PresenceEvents events;
             events.Start(watch, address);
             EXPECT_TRUE(events.WaitFor([&] { return !events.results.empty(); }));
             watch.Stop();
             return events.results.empty() ? LINK_OK : events.results.front();
         }},
        {"a session's answer", requestSize, {},
         [&](const LinkAddress& address) {
             std::unique_ptr<LinkStream> stream;
             return InvokeOverLink(address, TEST_KEY, request, &stream, deadlineMs);
         }},
        {"a block invoke's answer", requestSize, {},
         [&](const LinkAddress& address) {
             std::vector<uint8_t> output;
             return BlockInvokeOverLink(address, TEST_KEY, request, &output, deadlineMs);
         }},
        {"the rest of a block invoke's answer", requestSize, {0, 0, 0, 0, 8, 0, 0, 0, 1, 2},
         [&](const LinkAddress& address) {
             std::vector<uint8_t> output;
             return BlockInvokeOverLink(address, TEST_KEY, request, &output, deadlineMs);
         }},
    };
    for (const auto& c : cases) {
        ScriptedHost host(c.requestSize, c.answer, true);
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(c.wait(host.Address()), LINK_E_FAIL) << c.what;
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_GE(took, std::chrono::milliseconds(deadlineMs)) << c.what;
        EXPECT_LT(took, std::chrono::milliseconds(deadlineMs) + 2s) << c.what;
    }
}

}  // namespace
