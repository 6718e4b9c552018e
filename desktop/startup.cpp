// How a failed start of MorvelDT ends.
#include "desktop/startup.h"

#include "desktop/live_view.h"

namespace {

constexpr char16_t RAPI_FAILED_TEXT[] = u"RAPIの初期化に失敗しました。\nP/PCが接続されているか確認してください。";
constexpr char16_t RAPI_NOT_CONNECTED_TEXT[] =
    u"RAPIの初期化に失敗しました。\nCEサービスで接続されているか確認してください。";
constexpr char16_t RAPI_TIMEOUT_TEXT[] = u"RAPIの初期化がタイムアウトしました。\nP/PCが接続されているか確認してください。";
constexpr char16_t COM_FAILED_TEXT[] = u"COMオブジェクトが初期化できません。";
constexpr char16_t SERVICE_ERROR_TEXT[] = u"CEサービスのエラーです。";

StartupVerdict BeforeWindow(const std::u16string& message) {
    return {message, MessageCaption::ClassName, MessageOwner::None, EXIT_STARTUP_FAILED};
}

}  // namespace

const char16_t MODULE_MISSING_TEXT[] = u"CE機側のMorvelKy.DLLがｲﾝｽﾄｰﾙされていないか、ﾊﾞｰｼﾞｮﾝが違います。";

StartupVerdict JudgeStartup(StartupOutcome outcome, const std::u16string& badSwitch) {
    switch (outcome) {
    case StartupOutcome::Started: return {u"", MessageCaption::ClassName, MessageOwner::None, 0};
    case StartupOutcome::BadLiveSwitch: return BeforeWindow(BadLiveOptionText(badSwitch));
    case StartupOutcome::ServiceMissing: return BeforeWindow(RAPI_FAILED_TEXT);
    case StartupOutcome::ServiceNotConnected: return BeforeWindow(RAPI_NOT_CONNECTED_TEXT);
    case StartupOutcome::ServiceTimedOut: return BeforeWindow(RAPI_TIMEOUT_TEXT);
    case StartupOutcome::ComFailed: return BeforeWindow(COM_FAILED_TEXT);
    case StartupOutcome::ConnectionManagerFailed:
        return {SERVICE_ERROR_TEXT, MessageCaption::Program, MessageOwner::None, EXIT_STARTUP_FAILED};
    case StartupOutcome::DeviceModuleMissing:
        return {MODULE_MISSING_TEXT, MessageCaption::Program, MessageOwner::MainWindow, EXIT_STARTUP_FAILED};
    case StartupOutcome::WindowNotCreated: return BeforeWindow(u"");
    }
    return BeforeWindow(u"");
}
