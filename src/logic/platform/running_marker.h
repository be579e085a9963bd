#pragma once

namespace kavri::platform {

// The name under which a running copy of the program makes itself known to the installer and
// the uninstaller, per user session, so that neither replaces or removes files that are in use.
inline constexpr const wchar_t* kRunningMarkerName = L"Local\\KavriCsrAssistant";

// Windows: marks this process as a running copy of the program until it ends, with a named mutex
// that the process holds open and the system closes when the process ends, however it ends. Best
// effort: a copy that could not mark itself still runs.
void mark_running();

}  // namespace kavri::platform
