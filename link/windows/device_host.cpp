// DeviceHost.exe: the device half of the stand-in. Listens for the desktop's link, loads modules
// from its module folder and runs their exports with the session stream; stdin controls the cable.
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "link/host.h"
#include "link/host_options.h"
#include "link/host_start.h"
#include "link/wire.h"
#include "link/windows/key_file.h"
#include "link/windows/rapi_stream.h"
#include "link/windows/utf8.h"
#include "service/rapi_service.h"

namespace {

std::mutex outputMutex;

void PrintLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(outputMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

BOOL CALLBACK PostClose(HWND window, LPARAM) {
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// The export's input block as the service hands it over: from LocalAlloc, and the export's to free
// with LocalFree; the host never frees it. Null for no input, and when there is no memory for it.
BYTE* InputBlock(const std::vector<uint8_t>& input) {
    if (input.empty()) return nullptr;
    BYTE* block = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, input.size()));
    if (block) CopyMemory(block, input.data(), input.size());
    return block;
}

class LoadedExport : public ModuleExport {
public:
    LoadedExport(HMODULE module, FARPROC function) : module_(module), function_(function) {}
    ~LoadedExport() override {
        if (output_) LocalFree(output_);
        FreeLibrary(module_);
    }
    void Run(std::vector<uint8_t>& input, LinkStream& stream) override {
        thread_ = GetCurrentThreadId();
        BYTE* block = InputBlock(input);
        if (block == nullptr && !input.empty()) return;
        LinkRapiStream session(stream);
        DWORD outputSize = 0;
        reinterpret_cast<StreamModeExportFunction>(reinterpret_cast<void (*)()>(function_))(
            static_cast<DWORD>(input.size()), block, &outputSize, &output_, &session);
    }
    uint32_t RunBlock(std::vector<uint8_t>& input, BlockOutput* output) override {
        BYTE* block = InputBlock(input);
        if (block == nullptr && !input.empty()) return static_cast<uint32_t>(E_OUTOFMEMORY);
        DWORD outputSize = 0;
        HRESULT result = reinterpret_cast<BlockModeExportFunction>(reinterpret_cast<void (*)()>(function_))(
            static_cast<DWORD>(input.size()), block, &outputSize, &output_, nullptr);
        *output = {output_, outputSize};
        return static_cast<uint32_t>(result);
    }
    // A module shows its boxes on the session's thread: each is closed as by its close button.
    void Interrupt() override { EnumThreadWindows(thread_, PostClose, 0); }

private:
    HMODULE module_;
    FARPROC function_;
    BYTE* output_ = nullptr;  // the export's output block, freed with the export
    std::atomic<DWORD> thread_{0};
};

// Loads only by full path inside the module folder, so no search path can supply another file.
class FolderLoader : public ModuleLoader {
public:
    explicit FolderLoader(std::wstring folder) : folder_(std::move(folder)) {}
    uint32_t Find(const std::u16string& fileName, const std::string& exportName,
                  std::unique_ptr<ModuleExport>* found) override {
        std::wstring path = folder_ + L"\\" + reinterpret_cast<const wchar_t*>(fileName.c_str());
        HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr) {
            DWORD error = GetLastError();
            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == 0
                       ? LINK_E_MOD_NOT_FOUND
                       : static_cast<uint32_t>(HRESULT_FROM_WIN32(error));
        }
        FARPROC function = GetProcAddress(module, exportName.c_str());
        if (function == nullptr) {
            FreeLibrary(module);
            return LINK_E_PROC_NOT_FOUND;
        }
        *found = std::make_unique<LoadedExport>(module, function);
        return LINK_OK;
    }

private:
    std::wstring folder_;
};

// How long "quit" waits for the sessions' exports to return, so their end steps run.
const DWORD QUIT_WAIT_MS = 5000;

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring OwnPath() {
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

int FailStart(HostStartFailure failure, const std::string& what, const std::string& why = "") {
    std::fputs(HostStartMessage(failure, what, why).c_str(), stderr);
    return HostExitCode(failure);
}

std::vector<std::string> Arguments() {
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(words[i]));
    LocalFree(words);
    return arguments;
}

}  // namespace

int main() {
    // Lines end in "\n" alone, as the scripts that read them expect.
    _setmode(_fileno(stdout), _O_BINARY);
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(Arguments(), &options, &error)) return FailStart(HostStartFailure::BadOption, error);
    // The module reads the emulated device's values from its process environment.
    SetEnvironmentVariableW(L"MORVEL_PLATFORM_TYPE", Widen(options.platformType).c_str());
    SetEnvironmentVariableW(L"MORVEL_CE_VERSION", Widen(options.ceVersion).c_str());
    std::wstring folder = ModuleFolder(Widen(options.modules), OwnPath());
    if (HoldsTheStandIn(folder, FileExists)) return FailStart(HostStartFailure::StandInFolder, Narrow(folder.c_str()));
    HostSettings settings;
    settings.cable = options.cable;
    if (!options.keyFile.empty()) {
        std::string why;
        settings.hasKey = ReadLinkKeyFile(Widen(options.keyFile), &settings.key, &why);
        if (!settings.hasKey) return FailStart(HostStartFailure::NoKey, options.keyFile, why);
    }

    if (!StartLinkSockets()) return FailStart(HostStartFailure::NoSockets, "");
    FolderLoader loader(folder);
    LinkHost host(loader, PrintLine, settings);
    if (!host.Start(options.listen)) return FailStart(HostStartFailure::CannotListen, FormatLinkAddress(options.listen));
    if (!settings.hasKey) {
        std::fprintf(stderr, "DeviceHost: no pairing key (--key-file PATH): every connection will be refused\n");
        std::fflush(stderr);
    }
    if (options.cable.bytesPerSecond > 0)
        PrintLine("cable " + std::to_string(options.cable.bytesPerSecond) + " bytes/s, " +
                  std::to_string(options.cable.delayMs) + " ms one way");
    PrintLine("READY " + FormatLinkAddress(host.Listening()));

    // The end of standard input is no command: the host keeps serving until told to quit.
    std::string line;
    while (std::getline(std::cin, line)) {
        HostCommand command = ParseHostCommand(line);
        if (command == HostCommand::Disconnect) {
            host.DisconnectAll();
            PrintLine("disconnected");
        } else if (command == HostCommand::Quit) {
            // The cable is pulled; each session's export sees its stream fail, runs its end steps
            // (releasing held keys) and returns before the process goes.
            bool ended = host.Stop(std::chrono::milliseconds(QUIT_WAIT_MS));
            PrintLine(ended ? "quit" : "quit before every session ended");
            ExitProcess(0);
        }
    }
    for (;;) Sleep(INFINITE);
}
