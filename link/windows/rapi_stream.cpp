// IRAPIStream over a link connection.
#include "link/windows/rapi_stream.h"

// Borrowed stream: Release never deletes this object, so its owner keeps both alive for as long as
// it is used.
LinkRapiStream::LinkRapiStream(LinkStream& stream) : stream_(stream), deleteOnRelease_(false) {}

// The stream belongs to this object; Release deletes both when the count reaches zero.
LinkRapiStream::LinkRapiStream(std::unique_ptr<LinkStream> owned)
    : owned_(std::move(owned)), stream_(*owned_), deleteOnRelease_(true) {}

LinkRapiStream* LinkRapiStream::Create(std::unique_ptr<LinkStream> stream) {
    return new LinkRapiStream(std::move(stream));
}

LinkRapiStream::~LinkRapiStream() = default;

HRESULT STDMETHODCALLTYPE LinkRapiStream::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) return E_POINTER;
    // Every accepted interface shares one vtable through IStream, and each success adds a
    // reference.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ISequentialStream) || IsEqualIID(iid, IID_IStream)) {
        *object = static_cast<IStream*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE LinkRapiStream::AddRef() { return InterlockedIncrement(&references_); }

ULONG STDMETHODCALLTYPE LinkRapiStream::Release() {
    LONG left = InterlockedDecrement(&references_);
    // Only an owning object deletes itself; the returned count never goes below zero.
    if (left == 0 && deleteOnRelease_) delete this;
    return left < 0 ? 0 : static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE LinkRapiStream::Read(void* bytes, ULONG count, ULONG* moved) {
    size_t done = 0;
    // A null buffer fails without touching the link; moved reports the bytes transferred even when
    // the read falls short.
    bool complete = bytes != nullptr && stream_.Read(bytes, count, &done);
    if (moved) *moved = static_cast<ULONG>(done);
    if (complete) return S_OK;
    // A read cut off by its timeout is told apart from a broken link.
    return stream_.TimedOut() ? RAPI_E_READ_TIMED_OUT : STG_E_READFAULT;
}

HRESULT STDMETHODCALLTYPE LinkRapiStream::Write(const void* bytes, ULONG count, ULONG* moved) {
    size_t done = 0;
    bool complete = bytes != nullptr && stream_.Write(bytes, count, &done);
    if (moved) *moved = static_cast<ULONG>(done);
    return complete ? S_OK : STG_E_WRITEFAULT;
}

HRESULT STDMETHODCALLTYPE LinkRapiStream::SetRapiStat(RAPISTREAMFLAG flag, DWORD value) {
    // Only the read timeout is a setting here; every other flag is refused.
    if (flag != STREAM_TIMEOUT_READ) return E_INVALIDARG;
    stream_.SetReadTimeout(value);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE LinkRapiStream::GetRapiStat(RAPISTREAMFLAG flag, DWORD* value) {
    if (flag != STREAM_TIMEOUT_READ) return E_INVALIDARG;
    if (value == nullptr) return E_POINTER;
    *value = stream_.ReadTimeout();
    return S_OK;
}
