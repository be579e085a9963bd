#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kavri::platform {

// The native services that the window uses and tests replace with fakes. Each dialog blocks until
// closed; an empty start folder lets the platform choose where it opens.
struct Services {
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>
        pick_folder;
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)>
        pick_file;
    std::function<void(const std::string& url)> open_url;
    // The clock by which the certificate lines judge validity.
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
};

// The services in use; the native ones unless a test installed others.
Services& services();

// Native implementations for this platform.
Services native_services();

// Installs other services for the lifetime of this object (tests).
class ScopedServices {
  public:
    explicit ScopedServices(Services replacement) : saved_(services()) {
        services() = std::move(replacement);
    }
    ~ScopedServices() { services() = std::move(saved_); }
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

  private:
    Services saved_;
};

}  // namespace kavri::platform
