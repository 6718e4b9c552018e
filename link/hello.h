// The hello that opens every connection, both halves of it: the client's nonce, the host's nonce
// and proof, the client's proof, each checked before anything else moves, so that neither half
// talks to a peer that cannot prove the pairing key, and the key itself never crosses the link.
// Every client and host of the link, and every tool and test that speaks for one, says and hears
// the hello through here.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/stream.h"
#include "link/wire.h"

constexpr uint16_t LINK_VERSION = 3;
constexpr size_t LINK_HELLO_HEADER_SIZE = 8;  // magic, version, kind
constexpr size_t LINK_NONCE_SIZE = 32;
constexpr size_t LINK_PROOF_SIZE = 32;
constexpr size_t LINK_HELLO_SIZE = LINK_HELLO_HEADER_SIZE + LINK_NONCE_SIZE;
constexpr size_t LINK_HOST_ANSWER_SIZE = LINK_NONCE_SIZE + LINK_PROOF_SIZE;
// How long either half waits for the other's part of the hello: real peers need a millisecond.
constexpr unsigned LINK_HELLO_TIMEOUT_MS = 1000;

using LinkNonce = std::array<uint8_t, LINK_NONCE_SIZE>;
using LinkProof = std::array<uint8_t, LINK_PROOF_SIZE>;

// "MVLK", version 3, kind, the client's nonce: the hello's first bytes as a client sends them.
std::vector<uint8_t> EncodeHello(uint16_t kind, const LinkNonce& nonce);

enum class HelloHeader { Good, BadMagic, OldVersion, BadVersion, BadKind };
// Checks the first LINK_HELLO_HEADER_SIZE bytes; *kind is set when they are good.
HelloHeader CheckHelloHeader(const uint8_t* header, uint16_t* kind);
// What the host logs for a refused header.
const char* HelloRefusal(HelloHeader header);

// Which half proves: the labels differ, so a proof sent back to the half that made it proves nothing.
enum class Prover { Host, Desktop };
// HMAC-SHA256(key, label ‖ u16 kind ‖ client's nonce ‖ host's nonce); false when the platform's
// cryptography failed.
bool MakeProof(const LinkKey& key, Prover prover, uint16_t kind, const LinkNonce& clientNonce,
               const LinkNonce& hostNonce, LinkProof* proof);

// Compares in a time that does not depend on where the proofs differ, so timing tells a peer
// nothing about how much of a guess was right.
bool ProofsEqual(const uint8_t* a, const uint8_t* b);

enum class HelloOutcome {
    Proved,        // the host proved the key; the client's proof and request are on their way
    LinkFailed,    // the link failed before the host could be judged
    HostUnproved,  // no proof from the host in time, or a wrong one: nothing more was sent
};
// The client's half: sends the hello for kind, waits up to LINK_HELLO_TIMEOUT_MS for the host's
// nonce and proof, checks it and only then sends its own proof and, right behind it, what the
// client asks for (an invoke's request; nothing for presence).
HelloOutcome SendHello(LinkStream& stream, uint16_t kind, const LinkKey& key, const std::vector<uint8_t>& request = {});

struct ReceivedHello {
    uint16_t kind = 0;              // the kind the client asks for; 0 when refused
    const char* refusal = nullptr;  // why it was refused, for the host's log
};
// The host's half: reads a client's hello, answers with its nonce and proof and checks the
// client's proof against the host's key (null: the host has none, and refuses everyone). *spoke
// (when given) is set as soon as the hello's header is in. The host's deadlines are its caller's.
ReceivedHello ReceiveHello(LinkStream& stream, const LinkKey* key, std::atomic<bool>* spoke = nullptr);
