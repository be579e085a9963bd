// Not built: the path check must report the marked lines of this file. The first is how the
// output file names were once built, which on Windows wrote "fÃ¶retag-ab.key".
#include <filesystem>
#include <string>

std::filesystem::path key_file(const std::filesystem::path& dir, const std::string& prefix) {
    return dir / (prefix + ".key");  // reported
}

std::filesystem::path keystore_file(std::filesystem::path base, const char* suffix) {
    base += suffix;  // reported
    return base / u8"fine.pfx";
}
