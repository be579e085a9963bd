// Feeds arbitrary bytes to the settings reader. Whatever it accepts must survive a save and a
// second read unchanged, and must agree with a plain JSON parse of the same text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "logic/settings/app_config.h"

namespace {

[[noreturn]] void violated(const char* what, std::string_view input) {
    std::fprintf(stderr, "settings fuzzer: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto config = kavri::parse_app_config(text);
    if (!config) {
        if (config.error().message().empty()) violated("rejection without a reason", text);
        return 0;
    }

    // A NUL byte would hide text from the lexer, and a path with one names another file.
    if (text.find('\0') != std::string_view::npos) violated("accepted a NUL byte", text);
    if (config->last_private_key_path &&
        config->last_private_key_path->native().find('\0') != std::string::npos) {
        violated("accepted a path with a NUL character", text);
    }

    // An accepted text is JSON whose top level is an object holding the member as read.
    const auto document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded() || !document.is_object()) {
        violated("accepted a text that is not a JSON object", text);
    }
    const auto member = document.find("last_private_key_path");
    if (member == document.end() || member->is_null()) {
        if (config->last_private_key_path) violated("path from nowhere", text);
    } else if (!member->is_string() || !config->last_private_key_path ||
               config->last_private_key_path->native() != member->get<std::string>()) {
        violated("path differs from the JSON string", text);
    }

    // A path read from a JSON string is Unicode, so it can always be written back.
    const auto saved = kavri::serialize_app_config(*config);
    if (!saved) violated("accepted config cannot be serialized", text);
    const auto reread = kavri::parse_app_config(*saved);
    if (!reread) violated("serialized config is rejected", text);
    if (*reread != *config) violated("round trip changed the config", text);
    const auto saved_again = kavri::serialize_app_config(*reread);
    if (!saved_again || *saved_again != *saved) violated("serialization is not stable", text);
    return 0;
}
