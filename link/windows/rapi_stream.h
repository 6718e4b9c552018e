// IRAPIStream over a link connection, for both halves: the desktop's session stream from
// CeRapiInvoke and the stream the device host hands to a module's export.
#pragma once

#include <memory>

#include "link/stream.h"
#include "service/rapi_service.h"

class LinkRapiStream : public IRAPIStream {
public:
    // A stream the caller owns and destroys (the host's, on its stack): Release never deletes it.
    explicit LinkRapiStream(LinkStream& stream);
    // A stream of its own, deleted by its last Release.
    static LinkRapiStream* Create(std::unique_ptr<LinkStream> stream);
    virtual ~LinkRapiStream();

    // Ends the connection under a user that may still hold the stream.
    void Shutdown() { stream_.Shutdown(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Read(void* bytes, ULONG count, ULONG* moved) override;
    HRESULT STDMETHODCALLTYPE Write(const void* bytes, ULONG count, ULONG* moved) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }
    // STREAM_TIMEOUT_READ: a Read whose bytes have not all come this many milliseconds after it
    // began (each 2048 of a longer one) fails, and the stream with it (0: no limit, as at the
    // start); Read then answers RAPI_E_READ_TIMED_OUT.
    HRESULT STDMETHODCALLTYPE SetRapiStat(RAPISTREAMFLAG flag, DWORD value) override;
    HRESULT STDMETHODCALLTYPE GetRapiStat(RAPISTREAMFLAG flag, DWORD* value) override;

private:
    LinkRapiStream(std::unique_ptr<LinkStream> owned);
    std::unique_ptr<LinkStream> owned_;
    LinkStream& stream_;
    LONG references_ = 1;
    bool deleteOnRelease_;
};
