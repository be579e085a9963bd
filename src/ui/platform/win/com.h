#pragma once

#include "logic/platform/win/windows_api.h"
// windows.h first: the COM headers depend on its declarations.
#include <objbase.h>

#include <memory>

namespace kavri::platform::win {

template <class T>
struct ComReleaser {
    void operator()(T* p) const { p->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComReleaser<T>>;

// COM for the duration of one shell call; the GUI thread is single-threaded, so an apartment-
// threaded initialisation matches what the shell dialogs expect.
class ComScope {
  public:
    ComScope()
        : result_(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ~ComScope() {
        if (SUCCEEDED(result_)) ::CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    // RPC_E_CHANGED_MODE: COM is already up in another mode on this thread, which still works.
    bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

  private:
    HRESULT result_;
};

}  // namespace kavri::platform::win
