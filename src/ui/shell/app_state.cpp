#include "logic/platform/paths.h"
#include "ui/shell/app.h"
#include "ui/shell/status.h"

namespace kavri {

KavriCsrApp KavriCsrApp::new_app() {
    // A broken or unreadable settings file must never keep the program from starting; it is
    // simply overwritten by the next save.
    auto loaded = load_app_config();
    AppConfig config = loaded ? std::move(*loaded) : AppConfig{};

    KavriCsrApp app;
    if (config.last_private_key_path) {
        app.keystore_key_path = platform::display_path(*config.last_private_key_path);
    }
    app.config = std::move(config);
    return app;
}

std::optional<std::string> KavriCsrApp::persist_last_private_key_path(
    const std::filesystem::path& key_path) {
    config.last_private_key_path = key_path;
    keystore_key_path = platform::display_path(key_path);
    if (auto saved = save_app_config(config); !saved) {
        return "Could not save app settings: " + status_text(saved.error());
    }
    return std::nullopt;
}

}  // namespace kavri
