// The hello's bytes, and its two halves over loopback: each against the real other half, and
// against a peer that tries what an impostor would.
#include "link/hello.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

const LinkKey KEY = {'h', 'e', 'l', 'l', 'o', 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                     16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
const LinkKey OTHER_KEY = {'o', 't', 'h', 'e', 'r'};

// A client's stream and the host's end of the same connection.
struct Connection {
    std::unique_ptr<LinkStream> client;
    std::unique_ptr<LinkStream> host;
};

Connection Connect() {
    uint16_t port = 0;
    LinkSocket listener = ListenLink({"127.0.0.1", 0}, &port);
    EXPECT_NE(listener, NO_LINK_SOCKET);
    Connection connection;
    connection.client = std::make_unique<LinkStream>(ConnectLink({"127.0.0.1", port}));
    connection.host = std::make_unique<LinkStream>(AcceptLink(listener));
    CloseLink(listener);
    return connection;
}

// Everything that arrives until the peer closes.
std::vector<uint8_t> ReadToEnd(LinkStream& stream) {
    std::vector<uint8_t> bytes;
    uint8_t byte;
    while (stream.Read(&byte, 1)) bytes.push_back(byte);
    return bytes;
}

LinkNonce NonceOf(const uint8_t* bytes) {
    LinkNonce nonce;
    std::copy(bytes, bytes + LINK_NONCE_SIZE, nonce.begin());
    return nonce;
}

LinkProof Proof(const LinkKey& key, Prover prover, uint16_t kind, const LinkNonce& clientNonce, const LinkNonce& hostNonce) {
    LinkProof proof;
    EXPECT_TRUE(MakeProof(key, prover, kind, clientNonce, hostNonce, &proof));
    return proof;
}

std::vector<uint8_t> Answer(const LinkNonce& hostNonce, const LinkProof& proof) {
    std::vector<uint8_t> bytes(hostNonce.begin(), hostNonce.end());
    bytes.insert(bytes.end(), proof.begin(), proof.end());
    return bytes;
}

const LinkNonce HOST_NONCE = {'n', 'h'};
const char HOST_PROOF_HEX[] = "e8c55e62ecd5bfabad90b185daacb0a0a02c1ad5648d0354e8021781fb12160e";
const char DESKTOP_PROOF_HEX[] = "4266b811ed5eb5d7548625f8aef1e21cb7c66d74972350d2f332883b5678023e";

// A genuine host's answer to an earlier hello, for a replay.
std::vector<uint8_t> EarlierAnswer() {
    const LinkNonce earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    return Answer(HOST_NONCE, Proof(KEY, Prover::Host, LINK_KIND_INVOKE, earlier, HOST_NONCE));
}

}  // namespace

TEST(LinkHello, HelloBytes) {
    LinkNonce nonce;
    for (size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<uint8_t>(0xA0 + i);
    std::vector<uint8_t> expected = {
        'M', 'V', 'L', 'K',  // magic
        0x03, 0x00,          // version 3
        0x02, 0x00,          // kind 2: invoke
    };
    expected.insert(expected.end(), nonce.begin(), nonce.end());  // the client's nonce
    EXPECT_EQ(EncodeHello(LINK_KIND_INVOKE, nonce), expected);
    uint16_t kind = 0;
    EXPECT_EQ(CheckHelloHeader(expected.data(), &kind), HelloHeader::Good);
    EXPECT_EQ(kind, LINK_KIND_INVOKE);
}

// The proof is HMAC-SHA256 over label, kind and both nonces: one fixed exchange, worked out apart
// from this code (Python's hmac module).
TEST(LinkHello, ProofBytes) {
    LinkKey key;
    LinkNonce clientNonce, hostNonce;
    for (size_t i = 0; i < 32; ++i) {
        key[i] = static_cast<uint8_t>(i);
        clientNonce[i] = static_cast<uint8_t>(0x40 + i);
        hostNonce[i] = static_cast<uint8_t>(0x80 + i);
    }
    const struct {
        Prover prover;
        const char* hex;
    } cases[] = {
        {Prover::Host, HOST_PROOF_HEX},
        {Prover::Desktop, DESKTOP_PROOF_HEX},
    };
    for (const auto& c : cases) {
        LinkProof proof = Proof(key, c.prover, LINK_KIND_INVOKE, clientNonce, hostNonce);
        std::string hex;
        for (uint8_t byte : proof) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
        EXPECT_EQ(hex, c.hex);
    }
}

TEST(LinkHello, BadHelloHeaders) {
    const struct {
        std::vector<uint8_t> header;
        HelloHeader result;
    } cases[] = {
        {{'M', 'V', 'L', 'X', 3, 0, 1, 0}, HelloHeader::BadMagic},
        {{'m', 'v', 'l', 'k', 3, 0, 1, 0}, HelloHeader::BadMagic},  // magic is case-sensitive
        {{'M', 'V', 'L', 'K', 1, 0, 1, 0}, HelloHeader::OldVersion},
        {{'M', 'V', 'L', 'K', 2, 0, 1, 0}, HelloHeader::OldVersion},  // sends the key itself: refused
        {{'M', 'V', 'L', 'K', 4, 0, 1, 0}, HelloHeader::BadVersion},
        {{'M', 'V', 'L', 'K', 0, 3, 1, 0}, HelloHeader::BadVersion},  // 768 (big-endian 3)
        {{'M', 'V', 'L', 'K', 3, 0, 0, 0}, HelloHeader::BadKind},
        {{'M', 'V', 'L', 'K', 3, 0, 4, 0}, HelloHeader::BadKind},
        {{'M', 'V', 'L', 'K', 3, 0, 1, 1}, HelloHeader::BadKind},  // 0x101
    };
    for (const auto& c : cases) {
        uint16_t kind = 0;
        EXPECT_EQ(CheckHelloHeader(c.header.data(), &kind), c.result) << testing::PrintToString(c.header);
        EXPECT_EQ(kind, 0);
    }
}

TEST(LinkHello, ProofsCompareWhole) {
    LinkProof a{}, b{};
    EXPECT_TRUE(ProofsEqual(a.data(), b.data()));
    for (size_t i : {size_t{0}, size_t{17}, LINK_PROOF_SIZE - 1}) {
        b = a;
        b[i] = 0x80;
        EXPECT_FALSE(ProofsEqual(a.data(), b.data())) << i;
    }
}

// What a client sends before any proof, then closes, against what the host makes of it: the
// refusal the host logs, whether the client counts as having spoken (the bound spares it), and
// whether the host said anything back (only to a whole v3 hello).
TEST(LinkHello, TheHostRefusesBeforeAnyProof) {
    std::vector<uint8_t> versionTwo = {'M', 'V', 'L', 'K', 2, 0, 2, 0};
    versionTwo.insert(versionTwo.end(), KEY.begin(), KEY.end());
    std::vector<uint8_t> nonceCutShort = EncodeHello(LINK_KIND_INVOKE, {});
    nonceCutShort.pop_back();
    const struct {
        const char* what;
        std::vector<uint8_t> sent;
        bool hostHasKey;
        const char* refusal;
        bool spoke;
        size_t answered;
    } cases[] = {
        {"nothing", {}, true, "no hello", false, 0},
        {"half a header", {'M', 'V', 'L', 'K'}, true, "no hello", false, 0},
        {"another protocol", {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T'}, true, "not a link hello", true, 0},
        {"version 1", {'M', 'V', 'L', 'K', 1, 0, 2, 0}, true, "version 1 or 2 hello, which proves nothing", true, 0},
        {"version 2 with the key", versionTwo, true, "version 1 or 2 hello, which proves nothing", true, 0},
        {"version 4", {'M', 'V', 'L', 'K', 4, 0, 2, 0}, true, "unknown hello version", true, 0},
        {"kind 9", {'M', 'V', 'L', 'K', 3, 0, 9, 0}, true, "unknown connection kind", true, 0},
        {"a host without a key", EncodeHello(LINK_KIND_INVOKE, {}), false, "this host has no pairing key", true, 0},
        {"nonce cut short", nonceCutShort, true, "hello without its whole nonce", true, 0},
        {"no proof", EncodeHello(LINK_KIND_INVOKE, {}), true, "no proof from the client", true, LINK_HOST_ANSWER_SIZE},
    };
    ASSERT_TRUE(StartLinkSockets());
    for (const auto& c : cases) {
        Connection connection = Connect();
        ASSERT_TRUE(connection.client->Write(c.sent.data(), c.sent.size())) << c.what;
        shutdown(static_cast<int>(connection.client->Socket()), SHUT_WR);
        std::atomic<bool> spoke{false};
        ReceivedHello heard = ReceiveHello(*connection.host, c.hostHasKey ? &KEY : nullptr, &spoke);
        EXPECT_EQ(heard.kind, 0) << c.what;
        EXPECT_STREQ(heard.refusal, c.refusal) << c.what;
        EXPECT_EQ(spoke, c.spoke) << c.what;
        connection.host.reset();
        EXPECT_EQ(ReadToEnd(*connection.client).size(), c.answered) << c.what;
    }
}

// The host's half against clients that have the hello right but not the key: each answers the
// host's nonce and proof with a proof of its own making, then the request. Only the right key's
// desktop proof for this kind and these nonces gets in.
TEST(LinkHello, TheHostChecksTheClientsProof) {
    using MakeClientProof = std::function<LinkProof(const LinkNonce& clientNonce, const uint8_t* hostAnswer)>;
    const struct {
        const char* what;
        MakeClientProof proof;
        uint16_t kind;
    } cases[] = {
        {"the right key",
         [](const LinkNonce& nc, const uint8_t* answer) {
             return Proof(KEY, Prover::Desktop, LINK_KIND_INVOKE, nc, NonceOf(answer));
         },
         LINK_KIND_INVOKE},
        {"a wrong key",
         [](const LinkNonce& nc, const uint8_t* answer) {
             return Proof(OTHER_KEY, Prover::Desktop, LINK_KIND_INVOKE, nc, NonceOf(answer));
         },
         0},
        {"the host's own proof sent back",
         [](const LinkNonce&, const uint8_t* answer) {
             LinkProof proof;
             std::copy(answer + LINK_NONCE_SIZE, answer + LINK_HOST_ANSWER_SIZE, proof.begin());
             return proof;
         },
         0},
        {"a proof for another kind",
         [](const LinkNonce& nc, const uint8_t* answer) {
             return Proof(KEY, Prover::Desktop, LINK_KIND_PRESENCE, nc, NonceOf(answer));
         },
         0},
        {"a proof for another host nonce",
         [](const LinkNonce& nc, const uint8_t*) { return Proof(KEY, Prover::Desktop, LINK_KIND_INVOKE, nc, HOST_NONCE); },
         0},
    };
    ASSERT_TRUE(StartLinkSockets());
    for (const auto& c : cases) {
        Connection connection = Connect();
        std::thread client([&] {
            const LinkNonce nonce = {'c', 'l', 'i', 'e', 'n', 't'};
            std::vector<uint8_t> hello = EncodeHello(LINK_KIND_INVOKE, nonce);
            uint8_t answer[LINK_HOST_ANSWER_SIZE];
            ASSERT_TRUE(connection.client->Write(hello.data(), hello.size()));
            ASSERT_TRUE(connection.client->Read(answer, sizeof answer));
            LinkProof proof = c.proof(nonce, answer);
            std::vector<uint8_t> rest(proof.begin(), proof.end());
            rest.insert(rest.end(), {'a', 'b', 'c'});
            connection.client->Write(rest.data(), rest.size());
        });
        ReceivedHello heard = ReceiveHello(*connection.host, &KEY);
        client.join();
        EXPECT_EQ(heard.kind, c.kind) << c.what;
        EXPECT_STREQ(heard.refusal, c.kind == 0 ? "wrong pairing key" : nullptr) << c.what;
    }
}

// The client's half against hosts of every sort: what it makes of each, and every byte the host
// got after the client's hello. Only a host that proves the key for this hello gets the client's
// proof and request; from any other it hears nothing more.
TEST(LinkHello, TheClientTrustsOnlyAHostThatProvesTheKey) {
    using HostScript = std::function<void(LinkStream& host, const LinkNonce& clientNonce)>;
    auto answering = [](std::function<std::vector<uint8_t>(const LinkNonce&)> answer) -> HostScript {
        return [answer](LinkStream& host, const LinkNonce& nc) {
            std::vector<uint8_t> bytes = answer(nc);
            host.Write(bytes.data(), bytes.size());
        };
    };
    // Answers with this key's proof, as this prover, for this kind.
    auto proving = [&](const LinkKey& key, Prover prover, uint16_t kind) {
        return answering([key, prover, kind](const LinkNonce& nc) {
            return Answer(HOST_NONCE, Proof(key, prover, kind, nc, HOST_NONCE));
        });
    };
    const struct {
        const char* what;
        HostScript host;
        HelloOutcome outcome;
    } cases[] = {
        {"a host with the key", proving(KEY, Prover::Host, LINK_KIND_INVOKE), HelloOutcome::Proved},
        {"a host with another key", proving(OTHER_KEY, Prover::Host, LINK_KIND_INVOKE), HelloOutcome::HostUnproved},
        {"a genuine host's answer to an earlier hello, replayed", answering([](const LinkNonce&) { return EarlierAnswer(); }),
         HelloOutcome::HostUnproved},
        {"the desktop's proof in place of the host's", proving(KEY, Prover::Desktop, LINK_KIND_INVOKE),
         HelloOutcome::HostUnproved},
        {"a proof for another kind", proving(KEY, Prover::Host, LINK_KIND_BLOCK_INVOKE), HelloOutcome::HostUnproved},
        {"a version 2 host's status", answering([](const LinkNonce&) { return std::vector<uint8_t>{0, 0, 0, 0}; }),
         HelloOutcome::HostUnproved},
        {"a host that closes", [](LinkStream&, const LinkNonce&) {}, HelloOutcome::HostUnproved},
        {"a host that says nothing past the hello's deadline",
         [](LinkStream& host, const LinkNonce&) {
             uint8_t byte;
             host.Read(&byte, 1);  // until the client gives up
         },
         HelloOutcome::HostUnproved},
    };
    ASSERT_TRUE(StartLinkSockets());
    for (const auto& c : cases) {
        Connection connection = Connect();
        std::vector<uint8_t> after;
        std::thread host([&] {
            uint8_t hello[LINK_HELLO_SIZE];
            ASSERT_TRUE(connection.host->Read(hello, sizeof hello));
            c.host(*connection.host, NonceOf(hello + LINK_HELLO_HEADER_SIZE));
            after = ReadToEnd(*connection.host);
        });
        auto started = std::chrono::steady_clock::now();
        HelloOutcome outcome = SendHello(*connection.client, LINK_KIND_INVOKE, KEY, {'a', 'b', 'c'});
        auto took = std::chrono::steady_clock::now() - started;
        connection.client->Shutdown();
        host.join();
        EXPECT_EQ(outcome, c.outcome) << c.what;
        EXPECT_LT(took, 3s) << c.what;
        if (c.outcome == HelloOutcome::Proved) {
            ASSERT_EQ(after.size(), LINK_PROOF_SIZE + 3) << c.what;
            EXPECT_EQ(std::string(after.end() - 3, after.end()), "abc") << c.what;
        } else {
            EXPECT_TRUE(after.empty()) << c.what << ": " << after.size() << " bytes";
        }
    }
}

// Both real halves: the host hears the kind and the request follows; with different keys neither
// gets anything from the other.
TEST(LinkHello, BothHalves) {
    ASSERT_TRUE(StartLinkSockets());
    for (const LinkKey* hostKey : {&KEY, &OTHER_KEY}) {
        const bool paired = hostKey == &KEY;
        Connection connection = Connect();
        ReceivedHello heard;
        std::thread host([&] { heard = ReceiveHello(*connection.host, hostKey); });
        HelloOutcome outcome = SendHello(*connection.client, LINK_KIND_BLOCK_INVOKE, KEY, {'a', 'b', 'c'});
        if (!paired) connection.client->Shutdown();
        host.join();
        EXPECT_EQ(outcome, paired ? HelloOutcome::Proved : HelloOutcome::HostUnproved);
        EXPECT_EQ(heard.kind, paired ? LINK_KIND_BLOCK_INVOKE : 0);
        if (!paired) {
            EXPECT_STREQ(heard.refusal, "no proof from the client");
            continue;
        }
        uint8_t request[3] = {};
        ASSERT_TRUE(connection.host->Read(request, sizeof request));
        EXPECT_EQ(std::string(request, request + 3), "abc");
    }
}
