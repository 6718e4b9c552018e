// The hello, as a client says it and as a host hears it.
#include "link/hello.h"

#include <algorithm>

#include "link/crypto.h"

namespace {

const uint8_t LINK_MAGIC[4] = {'M', 'V', 'L', 'K'};
const char HOST_LABEL[] = "MVLK host";
const char DESKTOP_LABEL[] = "MVLK desk";

// The host's answer in one write: the client reads on as soon as it is in.
std::vector<uint8_t> Join(const LinkNonce& nonce, const LinkProof& proof) {
    std::vector<uint8_t> bytes(nonce.begin(), nonce.end());
    bytes.insert(bytes.end(), proof.begin(), proof.end());
    return bytes;
}

}  // namespace

std::vector<uint8_t> EncodeHello(uint16_t kind, const LinkNonce& nonce) {
    std::vector<uint8_t> hello(LINK_MAGIC, LINK_MAGIC + 4);
    PutU16(&hello, LINK_VERSION);
    PutU16(&hello, kind);
    hello.insert(hello.end(), nonce.begin(), nonce.end());
    return hello;
}

HelloHeader CheckHelloHeader(const uint8_t* header, uint16_t* kind) {
    for (size_t i = 0; i < 4; ++i)
        if (header[i] != LINK_MAGIC[i]) return HelloHeader::BadMagic;
    uint16_t version = GetU16(header + 4);
    if (version == 1 || version == 2) return HelloHeader::OldVersion;
    if (version != LINK_VERSION) return HelloHeader::BadVersion;
    uint16_t asked = GetU16(header + 6);
    if (asked != LINK_KIND_PRESENCE && asked != LINK_KIND_INVOKE && asked != LINK_KIND_BLOCK_INVOKE)
        return HelloHeader::BadKind;
    *kind = asked;
    return HelloHeader::Good;
}

const char* HelloRefusal(HelloHeader header) {
    switch (header) {
    case HelloHeader::BadMagic: return "not a link hello";
    case HelloHeader::OldVersion: return "version 1 or 2 hello, which proves nothing";
    case HelloHeader::BadVersion: return "unknown hello version";
    case HelloHeader::BadKind: return "unknown connection kind";
    case HelloHeader::Good: break;
    }
    return "";
}

bool MakeProof(const LinkKey& key, Prover prover, uint16_t kind, const LinkNonce& clientNonce,
               const LinkNonce& hostNonce, LinkProof* proof) {
    const char* label = prover == Prover::Host ? HOST_LABEL : DESKTOP_LABEL;
    std::vector<uint8_t> message(label, label + sizeof(HOST_LABEL) - 1);
    PutU16(&message, kind);
    message.insert(message.end(), clientNonce.begin(), clientNonce.end());
    message.insert(message.end(), hostNonce.begin(), hostNonce.end());
    return HmacSha256(key.data(), key.size(), message.data(), message.size(), proof->data());
}

bool ProofsEqual(const uint8_t* a, const uint8_t* b) {
    volatile uint8_t difference = 0;
    for (size_t i = 0; i < LINK_PROOF_SIZE; ++i) difference = difference | static_cast<uint8_t>(a[i] ^ b[i]);
    return difference == 0;
}

HelloOutcome SendHello(LinkStream& stream, uint16_t kind, const LinkKey& key, const std::vector<uint8_t>& request) {
    LinkNonce clientNonce;
    if (!RandomBytes(clientNonce.data(), clientNonce.size())) return HelloOutcome::LinkFailed;
    std::vector<uint8_t> hello = EncodeHello(kind, clientNonce);
    if (!stream.Write(hello.data(), hello.size())) return HelloOutcome::LinkFailed;
    uint8_t answer[LINK_HOST_ANSWER_SIZE];
    const uint32_t readTimeout = stream.ReadTimeout();
    stream.SetReadTimeout(LINK_HELLO_TIMEOUT_MS);
    bool answered = stream.Read(answer, sizeof(answer));
    stream.SetReadTimeout(readTimeout);
    if (!answered) return HelloOutcome::HostUnproved;
    LinkNonce hostNonce;
    std::copy(answer, answer + LINK_NONCE_SIZE, hostNonce.begin());
    LinkProof expected, ours;
    if (!MakeProof(key, Prover::Host, kind, clientNonce, hostNonce, &expected)) return HelloOutcome::LinkFailed;
    if (!ProofsEqual(answer + LINK_NONCE_SIZE, expected.data())) return HelloOutcome::HostUnproved;
    if (!MakeProof(key, Prover::Desktop, kind, clientNonce, hostNonce, &ours)) return HelloOutcome::LinkFailed;
    // One write for both: the host reads on as soon as the proof is in.
    std::vector<uint8_t> bytes(ours.begin(), ours.end());
    bytes.insert(bytes.end(), request.begin(), request.end());
    return stream.Write(bytes.data(), bytes.size()) ? HelloOutcome::Proved : HelloOutcome::LinkFailed;
}

ReceivedHello ReceiveHello(LinkStream& stream, const LinkKey* key, std::atomic<bool>* spoke) {
    uint8_t hello[LINK_HELLO_SIZE];
    ReceivedHello received;
    if (!stream.Read(hello, LINK_HELLO_HEADER_SIZE)) {
        received.refusal = "no hello";
        return received;
    }
    if (spoke) *spoke = true;
    uint16_t kind = 0;
    HelloHeader header = CheckHelloHeader(hello, &kind);
    if (header != HelloHeader::Good) {
        received.refusal = HelloRefusal(header);
        return received;
    }
    if (key == nullptr) {
        received.refusal = "this host has no pairing key";
        return received;
    }
    LinkNonce clientNonce, hostNonce;
    LinkProof ours, theirs, expected;
    if (!stream.Read(clientNonce.data(), clientNonce.size())) {
        received.refusal = "hello without its whole nonce";
        return received;
    }
    if (!RandomBytes(hostNonce.data(), hostNonce.size()) ||
        !MakeProof(*key, Prover::Host, kind, clientNonce, hostNonce, &ours) ||
        !MakeProof(*key, Prover::Desktop, kind, clientNonce, hostNonce, &expected)) {
        received.refusal = "no nonce or proof from the platform's cryptography";
        return received;
    }
    std::vector<uint8_t> answer = Join(hostNonce, ours);
    if (!stream.Write(answer.data(), answer.size()))
        received.refusal = "the client left before the host's proof";
    else if (!stream.Read(theirs.data(), theirs.size()))
        received.refusal = "no proof from the client";
    else if (!ProofsEqual(theirs.data(), expected.data()))
        received.refusal = "wrong pairing key";
    else
        received.kind = kind;
    return received;
}
