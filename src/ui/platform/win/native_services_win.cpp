#include "logic/platform/win/windows_api.h"
// windows.h first: the shell headers depend on its declarations.
#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include "logic/platform/win/wide.h"
#include "ui/platform/services.h"
#include "ui/platform/win/com.h"

namespace kavri::platform {
namespace {

using win::ComPtr;
using win::ComScope;

// Shows the shell's open dialog, for a folder or for one existing file, starting in `start`
// when that names a folder the shell can parse. Cancel or any failure gives nothing.
std::optional<std::filesystem::path> run_open_dialog(const std::filesystem::path& start,
                                                     bool pick_folders) {
    const ComScope com;
    if (!com.usable()) return std::nullopt;
    IFileOpenDialog* raw_dialog = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(&raw_dialog)))) {
        return std::nullopt;
    }
    const ComPtr<IFileOpenDialog> dialog(raw_dialog);
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options))) return std::nullopt;
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
    options |= pick_folders ? FOS_PICKFOLDERS : FOS_FILEMUSTEXIST;
    if (FAILED(dialog->SetOptions(options))) return std::nullopt;
    if (!start.empty()) {
        IShellItem* raw_folder = nullptr;
        // A start folder that does not exist is not an error: the shell then picks its own.
        if (SUCCEEDED(::SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(&raw_folder)))) {
            const ComPtr<IShellItem> folder(raw_folder);
            dialog->SetFolder(folder.get());
        }
    }
    // Owned by the program's window, so the dialog is modal to it while the frame waits.
    if (FAILED(dialog->Show(::GetActiveWindow()))) return std::nullopt;
    IShellItem* raw_item = nullptr;
    if (FAILED(dialog->GetResult(&raw_item))) return std::nullopt;
    const ComPtr<IShellItem> item(raw_item);
    PWSTR name = nullptr;
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) return std::nullopt;
    std::filesystem::path picked(name);
    ::CoTaskMemFree(name);
    return picked;
}

void open_in_browser(const std::string& url) {
    // Only web addresses are handed to the shell, so this can never start a program or open a
    // local file whatever text arrives here.
    if (!url.starts_with("https://")) return;
    const std::wstring wide = win::wide_from_utf8(url);
    ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

Services native_services() {
    return Services{
        .pick_folder =
            [](const std::filesystem::path& start) { return run_open_dialog(start, true); },
        .pick_file =
            [](const std::filesystem::path& start) { return run_open_dialog(start, false); },
        .open_url = open_in_browser,
    };
}

}  // namespace kavri::platform
