/*
 * Provides the Windows side of the desktop actions: picking several files, copying text and
 * showing a file in Explorer, handed out together by native_desktop. Both shell functions start
 * COM for their own duration and give up early if it is unusable. The picker returns an empty list
 * on failure as well as on cancel, while showing a file reports an error text.
 */
#include "logic/platform/win/windows_api.h"
// windows.h first: the shell headers depend on its declarations.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <system_error>

#include "ui/platform/desktop.h"
#include "ui/platform/win/com.h"

namespace kavri::platform {
namespace {

using win::ComPtr;
using win::ComScope;

std::vector<std::filesystem::path> picked_paths(IFileOpenDialog& dialog) {
    std::vector<std::filesystem::path> picked;
    IShellItemArray* raw_items = nullptr;
    if (FAILED(dialog.GetResults(&raw_items))) return picked;
    const ComPtr<IShellItemArray> items(raw_items);
    DWORD count = 0;
    if (FAILED(items->GetCount(&count))) return picked;
    for (DWORD i = 0; i < count; ++i) {
        IShellItem* raw_item = nullptr;
        // An item that cannot be read or has no file path is skipped, so the result can be shorter
        // than the selection.
        if (FAILED(items->GetItemAt(i, &raw_item))) continue;
        const ComPtr<IShellItem> item(raw_item);
        PWSTR name = nullptr;
        if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, &name))) continue;
        // The path copies the name, which the shell allocated and the caller must free.
        picked.emplace_back(name);
        ::CoTaskMemFree(name);
    }
    return picked;
}

// The shell's open dialog for several existing files, certificates listed first.
std::vector<std::filesystem::path> pick_files(const std::filesystem::path& start) {
    // Declared first so that it is destroyed last: the COM pointers below must be released before
    // COM is shut down.
    const ComScope com;
    if (!com.usable()) return {};
    IFileOpenDialog* raw_dialog = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IFileOpenDialog, reinterpret_cast<void**>(&raw_dialog)))) {
        return {};
    }
    const ComPtr<IFileOpenDialog> dialog(raw_dialog);
    FILEOPENDIALOGOPTIONS options = 0;
    if (FAILED(dialog->GetOptions(&options))) return {};
    // Added to the dialog's default options rather than replacing them. FOS_FORCEFILESYSTEM limits
    // the choice to items with the file system path that picked_paths asks for.
    options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST | FOS_FILEMUSTEXIST | FOS_ALLOWMULTISELECT;
    if (FAILED(dialog->SetOptions(options))) return {};
    const COMDLG_FILTERSPEC types[] = {
        {L"Certificates", L"*.crt;*.cer;*.pem;*.der;*.p7b;*.p7c"},
        {L"All files", L"*.*"},
    };
    dialog->SetFileTypes(2, types);
    if (!start.empty()) {
        IShellItem* raw_folder = nullptr;
        // A start folder that the shell cannot resolve is ignored, and the dialog still opens.
        if (SUCCEEDED(::SHCreateItemFromParsingName(start.c_str(), nullptr, IID_IShellItem,
                                                    reinterpret_cast<void**>(&raw_folder)))) {
            const ComPtr<IShellItem> folder(raw_folder);
            dialog->SetFolder(folder.get());
        }
    }
    // Cancelling also arrives as a failed result. The thread's active window becomes the owner,
    // which the dialog disables while it is open.
    if (FAILED(dialog->Show(::GetActiveWindow()))) return {};
    return picked_paths(*dialog);
}

// Explorer on the file's folder with the file selected.
Result<void> show_in_folder(const std::filesystem::path& file) {
    const ComScope com;
    if (!com.usable()) return fail("COM is not available");
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) absolute = file;
    PIDLIST_ABSOLUTE item = ::ILCreateFromPathW(absolute.c_str());
    if (item == nullptr) return fail("the shell does not know the file");
    // With a count of zero, the shell takes the item itself as the one to select and opens its
    // parent folder. The list is freed before the result is checked, so both outcomes release it.
    const HRESULT shown = ::SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ::ILFree(item);
    if (FAILED(shown)) return fail("the shell could not open the folder");
    return {};
}

}  // namespace

Desktop native_desktop() {
    return Desktop{
        .pick_files = pick_files,
        .copy_text = copy_text_to_window_clipboard,
        .show_in_folder = show_in_folder,
    };
}

}  // namespace kavri::platform
