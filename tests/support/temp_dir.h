#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kavri::testing {

// A fresh, empty folder that is removed with everything in it when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const {
        return path_ / child;
    }

  private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable and restores it afterwards.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Points HOME at a fresh folder and unsets USERPROFILE and APPDATA, so that settings and default
// output folders of a test land in that folder.
class ScopedHome {
  public:
    ScopedHome();
    const std::filesystem::path& path() const { return dir_.path(); }
    std::filesystem::path config_file() const {
        return dir_.path() / "AppData" / "Roaming" / "Kavri CSR Assistant" / "config.json";
    }

  private:
    TempDir dir_;
    ScopedEnv home_;
    ScopedEnv profile_;
    ScopedEnv appdata_;
};

// Reads a whole file as bytes.
std::string read_file(const std::filesystem::path& path);
// Writes bytes to a file, replacing it.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace kavri::testing
