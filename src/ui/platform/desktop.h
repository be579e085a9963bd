#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "logic/common/result.h"

namespace kavri::platform {

// The desktop's services around the files the program writes and reads: the clipboard, the file
// manager and a dialog that picks several files. Tests replace them with fakes.
struct Desktop {
    // Blocks until closed; returns the picked existing files, none when cancelled. An empty start
    // folder lets the platform choose where it opens.
    std::function<std::vector<std::filesystem::path>(const std::filesystem::path& start)>
        pick_files;
    // Puts UTF-8 text on the clipboard.
    std::function<Result<void>(const std::string& text)> copy_text;
    // Opens the file manager on the file's folder, with the file selected where the platform can.
    std::function<Result<void>(const std::filesystem::path& file)> show_in_folder;
};

// The services in use; the native ones unless a test installed others.
Desktop& desktop();

// Native implementations for this platform.
Desktop native_desktop();

// The clipboard of the window whose OpenGL context is current (both platforms).
Result<void> copy_text_to_window_clipboard(const std::string& text);

// Installs other services for the lifetime of this object (tests).
class ScopedDesktop {
  public:
    explicit ScopedDesktop(Desktop replacement) : saved_(desktop()) {
        desktop() = std::move(replacement);
    }
    ~ScopedDesktop() { desktop() = std::move(saved_); }
    ScopedDesktop(const ScopedDesktop&) = delete;
    ScopedDesktop& operator=(const ScopedDesktop&) = delete;

  private:
    Desktop saved_;
};

}  // namespace kavri::platform
