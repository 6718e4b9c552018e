// What this system uses of the desktop synchronisation service: the remote API that opens a stream
// to a device module, the stream itself, and the connection manager with its notification sink.
// Declared here from what the system relies on; the layouts are those every peer keeps.
#pragma once

#include <windows.h>
#include <objidl.h>

// CeRapiInitEx's record. cbSize is the record's size on the target (12 bytes on 32-bit Windows).
struct RAPIINIT {
    DWORD cbSize;
    HANDLE heRapiInit;   // signalled when the connection attempt has ended
    HRESULT hrRapiInit;  // its result: 0 when connected
};

enum RAPISTREAMFLAG { STREAM_TIMEOUT_READ = 0 };

// How our stream's Read fails when its STREAM_TIMEOUT_READ wait ran out (HRESULT_FROM_WIN32 of
// ERROR_TIMEOUT): the device stopped answering with the link up. Any other failure is the link's.
constexpr HRESULT RAPI_E_READ_TIMED_OUT = static_cast<HRESULT>(0x800705B4);

// The session stream: IStream (Read and Write first after IUnknown), then two methods of its own.
struct IRAPIStream : public IStream {
    virtual HRESULT STDMETHODCALLTYPE SetRapiStat(RAPISTREAMFLAG flag, DWORD value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRapiStat(RAPISTREAMFLAG flag, DWORD* value) = 0;
};

// The remote API's functions, loaded from rapi.dll at run time.
typedef HRESULT(STDAPICALLTYPE* CeRapiInitExFunction)(RAPIINIT* init);
typedef HRESULT(STDAPICALLTYPE* CeRapiInvokeFunction)(LPCWSTR dllName, LPCWSTR functionName, DWORD inputSize,
                                                      BYTE* input, DWORD* outputSize, BYTE** output,
                                                      IRAPIStream** stream, DWORD reserved);
typedef HRESULT(STDAPICALLTYPE* CeRapiUninitFunction)();

// A device module's export as the service calls it in stream mode.
typedef HRESULT(STDAPICALLTYPE* StreamModeExportFunction)(DWORD inputSize, BYTE* input, DWORD* outputSize,
                                                          BYTE** output, IRAPIStream* stream);
// The same export as the service calls it in block mode (CeRapiInvoke without a stream pointer):
// the stream is null; the export allocates its output block with LocalAlloc and the service frees
// it, after handing a copy to the desktop caller.
typedef HRESULT(STDAPICALLTYPE* BlockModeExportFunction)(DWORD inputSize, BYTE* input, DWORD* outputSize,
                                                         BYTE** output, IRAPIStream* noStream);

// The connection manager's notifications, in the order of the interface.
struct IDccManSink : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE OnLogIpAddr(DWORD ipAddress) = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLogTerminated() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLogActive() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLogInactive() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLogAnswered() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLogListen() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLogDisconnection() = 0;
    virtual HRESULT STDMETHODCALLTYPE OnLogError() = 0;
};

// The connection manager. Only Advise and Unadvise are used; the rest keep the slots in place.
struct IDccMan : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Advise(IDccManSink* sink, DWORD* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE ShowCommSettings() = 0;
    virtual HRESULT STDMETHODCALLTYPE AutoconnectEnable() = 0;
    virtual HRESULT STDMETHODCALLTYPE AutoconnectDisable() = 0;
    virtual HRESULT STDMETHODCALLTYPE ConnectNow() = 0;
    virtual HRESULT STDMETHODCALLTYPE DisconnectNow() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIconDataTransferring() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIconNoDataTransferring() = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIconError() = 0;
};

static const CLSID CLSID_DccMan = {0x499C0C20, 0xA766, 0x11CF, {0x80, 0x11, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x78}};
static const IID IID_IDccMan = {0xA7B88841, 0xA812, 0x11CF, {0x80, 0x11, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x78}};
static const IID IID_IDccManSink = {0xA7B88840, 0xA812, 0x11CF, {0x80, 0x11, 0x00, 0xA0, 0xC9, 0x0A, 0x8F, 0x78}};
