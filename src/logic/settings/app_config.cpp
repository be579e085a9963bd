#include "logic/settings/app_config.h"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "logic/common/text.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"

namespace kavri {
namespace {

using nlohmann::json;

constexpr std::string_view kPathMember = "last_private_key_path";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// The file holds one short path; anything larger is not a settings file of ours.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// Streams the parser's events and keeps only what the settings need, so that ignored members
// (whatever their size or depth) never become a document in memory. Returning false stops the
// parser at the first problem.
class ConfigSax : public nlohmann::json_sax<json> {
  public:
    bool null() override { return scalar(Value::Null); }
    bool boolean(bool) override { return scalar(Value::Other, "a boolean"); }
    bool number_integer(number_integer_t) override { return scalar(Value::Other, "a number"); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Value::Other, "a number"); }
    bool number_float(number_float_t, const string_t&) override {
        return scalar(Value::Other, "a number");
    }
    bool binary(binary_t&) override { return scalar(Value::Other, "binary data"); }

    bool string(string_t& value) override {
        if (expecting_path_) {
            // "\u0000" is valid JSON, but no file name holds a NUL: the system calls would see
            // the path cut short there, naming another file.
            if (value.find('\0') != string_t::npos) {
                return reject(
                    "invalid \"last_private_key_path\": the path contains a NUL character");
            }
            path_text_ = value;
        }
        return scalar(Value::String, "a string");
    }

    bool start_object(std::size_t) override { return open("an object"); }
    bool start_array(std::size_t) override {
        if (depth_ == 0) return reject("expected an object at the top level, found an array");
        return open("an array");
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (depth_ == 1 && name == kPathMember) {
            if (seen_path_) return reject("duplicate member \"last_private_key_path\"");
            seen_path_ = true;
            expecting_path_ = true;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        return reject(ex.what());
    }

    // Meaningful only after a successful parse.
    AppConfig config() const {
        AppConfig config;
        if (path_text_) config.last_private_key_path = platform::path_from_text(*path_text_);
        return config;
    }

    const std::optional<Error>& error() const { return error_; }

  private:
    enum class Value : std::uint8_t { Null, String, Other };

    bool scalar(Value kind, const char* what = "null") {
        if (depth_ == 0) {
            return reject(std::string("expected an object at the top level, found ") + what);
        }
        return member_value(kind, what);
    }

    bool open(const char* what) {
        if (depth_ > 0 && !member_value(Value::Other, what)) return false;
        ++depth_;
        return true;
    }

    bool close() {
        --depth_;
        return true;
    }

    // Called for the start of every value inside the top-level object.
    bool member_value(Value kind, const char* what) {
        if (!expecting_path_ || depth_ != 1) return true;
        expecting_path_ = false;
        if (kind == Value::Null) path_text_.reset();
        if (kind == Value::Other) {
            return reject(std::string("invalid type for \"last_private_key_path\": ") + what +
                          ", expected a string or null");
        }
        return true;
    }

    bool reject(std::string message) {
        if (!error_) error_ = Error(std::move(message));
        return false;
    }

    std::size_t depth_ = 0;
    bool seen_path_ = false;
    bool expecting_path_ = false;
    std::optional<std::string> path_text_;
    std::optional<Error> error_;
};

// The UTF-8 text of a path, or nothing when the path is not valid Unicode.
std::optional<std::string> path_utf8(const std::filesystem::path& path) {
#ifndef _WIN32
    // A POSIX path is a byte string; those bytes are its text.
    if (!is_valid_utf8(path.native())) return std::nullopt;
    return path.native();
#else
    // A Windows path is UTF-16; an unpaired surrogate has no UTF-8 form.
    try {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
#endif
}

}  // namespace

std::filesystem::path config_file_path() {
    auto home = platform::env_path("HOME");
    if (!home) home = platform::env_path("USERPROFILE");
    if (!home) home = platform::temp_directory();
    // An empty APPDATA still counts: the file then lands relative to the working directory.
    auto base = platform::env_path("APPDATA");
    if (!base) base = *home / u8"AppData" / u8"Roaming";
    return *base / u8"Kavri CSR Assistant" / u8"config.json";
}

Result<AppConfig> parse_app_config(std::string_view text) {
    // The JSON library silently skips a byte-order mark; the file format does not allow one.
    if (text.starts_with(kUtf8Bom)) {
        return fail("syntax error at line 1, column 1: a byte-order mark is not allowed");
    }
    // The JSON library's lexer takes a NUL byte for the end of the input, so whatever follows one
    // would escape the check for trailing text.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
        return fail("syntax error at byte " + std::to_string(nul + 1) +
                    ": a NUL byte is not allowed");
    }
    ConfigSax sax;
    const bool ok =
        json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json,
                        /*strict=*/true, /*ignore_comments=*/false);
    if (!ok) {
        if (sax.error()) return fail(*sax.error());
        return fail("invalid JSON");
    }
    return sax.config();
}

Result<std::string> serialize_app_config(const AppConfig& config) {
    json document = json::object();
    if (config.last_private_key_path) {
        auto text = path_utf8(*config.last_private_key_path);
        if (!text) {
            return fail(Error("Could not serialize the app config",
                              Error("path contains invalid UTF-8 characters")));
        }
        document[std::string(kPathMember)] = std::move(*text);
    } else {
        document[std::string(kPathMember)] = nullptr;
    }
    return document.dump(2);
}

Result<AppConfig> load_app_config() {
    const auto path = config_file_path();
    // No file yet, or nothing the OS will tell about it: first run, not an error.
    if (!platform::path_exists(path)) return AppConfig{};
    const std::string shown = platform::display_path(path);
    // Only a file that no one else could have put there or changed is believed.
    if (auto safe = platform::check_private_folder(path.parent_path()); !safe) {
        return fail(std::move(safe).error().wrap("Could not read " + shown));
    }
    // A link of the user's own to a file of the user's own (a dotfile manager's) is followed.
    auto file = platform::resolve_own_link(path);
    if (!file) return fail(std::move(file).error().wrap("Could not read " + shown));
    auto bytes = platform::read_own_file(*file, kMaxConfigBytes);
    if (!bytes) return fail(std::move(bytes).error().wrap("Could not read " + shown));
    if (!is_valid_utf8(*bytes)) {
        return fail(Error("Could not read " + shown, Error("stream did not contain valid UTF-8")));
    }
    auto config = parse_app_config(*bytes);
    if (!config) return fail(std::move(config).error().wrap("Could not parse " + shown));
    return config;
}

Result<void> save_app_config(const AppConfig& config) {
    const auto path = config_file_path();
    const auto dir = path.parent_path();
    const auto could_not_write = [&path](Error cause) {
        return fail(std::move(cause).wrap("Could not write " + platform::display_path(path)));
    };
    // Checked before creating anything inside another user's folder: a settings folder that is
    // not there yet is then one that cannot be created.
    if (auto safe = platform::check_private_folder(dir); !safe) {
        if (!platform::path_exists(dir)) {
            return fail(
                std::move(safe).error().wrap("Could not create " + platform::display_path(dir)));
        }
        return could_not_write(std::move(safe).error());
    }
    if (auto made = platform::create_private_directories(dir); !made) {
        return fail(
            std::move(made).error().wrap("Could not create " + platform::display_path(dir)));
    }
    // And again once every folder exists.
    if (auto safe = platform::check_private_folder(dir); !safe) {
        return could_not_write(std::move(safe).error());
    }
    auto text = serialize_app_config(config);
    if (!text) return fail(std::move(text).error());
    // Through a link of the user's own the file behind it is replaced; the link stays.
    auto file = platform::resolve_own_link(path);
    if (!file) return could_not_write(std::move(file).error());
    if (auto written = platform::replace_file_contents(*file, *text); !written) {
        return could_not_write(std::move(written).error());
    }
    return {};
}

}  // namespace kavri
