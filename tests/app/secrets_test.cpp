// Passwords and key material end up only where the user asked for them: in files only the owner
// can read, never on the process's output streams and never in the settings file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "test_pki.h"
#include "ui/csr/csr_actions.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/shell/app.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScopedHome;
using testing::TempDir;

// Sends the process's stdout and stderr (C, C++ and raw descriptor writes alike) into files until
// destroyed.
class CapturedStreams {
  public:
    explicit CapturedStreams(const fs::path& dir) : out_(dir / "stdout"), err_(dir / "stderr") {
        flush();
        redirect(STDOUT_FILENO, out_, saved_out_);
        redirect(STDERR_FILENO, err_, saved_err_);
    }
    ~CapturedStreams() {
        flush();
        ::dup2(saved_out_, STDOUT_FILENO);
        ::dup2(saved_err_, STDERR_FILENO);
        ::close(saved_out_);
        ::close(saved_err_);
    }
    CapturedStreams(const CapturedStreams&) = delete;
    CapturedStreams& operator=(const CapturedStreams&) = delete;

    const fs::path& out() const { return out_; }
    const fs::path& err() const { return err_; }

  private:
    static void flush() {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    static void redirect(int stream, const fs::path& file, int& saved) {
        saved = ::dup(stream);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, stream);
        ::close(fd);
    }

    fs::path out_, err_;
    int saved_out_ = -1, saved_err_ = -1;
};

class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t saved_;
};

mode_t file_mode(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The base64 lines of the unencrypted PKCS#8 form of the key in `key_file`.
std::vector<std::string> key_body_lines(const fs::path& key_file, const std::string& password) {
    const std::string pem = read_file(key_file);
    ossl::BioPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    ossl::EvpPkeyPtr key(
        PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, const_cast<char*>(password.c_str())));
    if (!key) return {};
    ossl::BioPtr out(BIO_new(BIO_s_mem()));
    PEM_write_bio_PKCS8PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out.get(), &data);
    std::vector<std::string> lines;
    std::string line;
    for (const char c : std::string(data, static_cast<std::size_t>(length))) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.starts_with("-----")) lines.push_back(line);
        line.clear();
    }
    return lines;
}

// Both actions, run with a permissive umask and a distinctive password, succeeding and failing:
// the key and the keystore are private to the owner, and neither the password nor any line of
// the key reaches stdout, stderr or the settings file.
TEST(Secrets, StayInPrivateFilesAndOutOfOutputAndSettings) {
    const std::string password = "Xq7-distinctive-s3cret";
    ScopedHome home;
    TempDir out;
    TempDir capture_dir;
    KavriCsrApp app;
    CsrForm& form = app.csr_form;
    form.organization = "ACME AB";
    form.organization_identifier = "559123-4567";
    form.key_size = 2048;
    form.password = password;
    form.confirm_password = password;
    form.output_dir = out.path().string();
    form.file_prefix = "acme";
    const fs::path key_file = out / "acme.key";
    std::vector<std::string> statuses;
    {
        ScopedUmask permissive(0);
        CapturedStreams streams(capture_dir.path());
        generate_key_and_csr(app);
        statuses.push_back(app.csr_status.text);
        app.keystore_password = password;
        app.signed_certificate_pem = testing::test_pki().issue_leaf_for_csr(out / "acme.csr");
        app.ca_certificates_pem = testing::test_pki().ca_pem();
        create_keystore(app);
        statuses.push_back(app.keystore_status.text);
        app.keystore_password = password + "x";
        create_keystore(app);
        statuses.push_back(app.keystore_status.text);
        generate_key_and_csr(app);  // refused: the files exist
        statuses.push_back(app.csr_status.text.substr(0, 28));
    }
    EXPECT_EQ(statuses, (std::vector<std::string>{
                            "CSR and private key generated successfully.",
                            "Keystore created successfully.",
                            "Could not open the private key with the supplied password. Please "
                            "confirm the key file and password.",
                            "Output files already exist (",
                        }));

    EXPECT_EQ(file_mode(key_file), 0600U);
    EXPECT_EQ(file_mode(out / "acme-keystore.pfx"), 0600U);

    const auto body = key_body_lines(key_file, password);
    ASSERT_FALSE(body.empty());
    struct Place {
        const char* name;
        std::string text;
        bool may_name_a_key;
    };
    const Place places[] = {
        {"stdout", read_file(capture_dir / "stdout"), false},
        {"stderr", read_file(capture_dir / "stderr"), false},
        {"settings", read_file(home.config_file()), false},
        {"key file", read_file(key_file), true},
        {"keystore", read_file(out / "acme-keystore.pfx"), false},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        EXPECT_EQ(place.text.find(password), std::string::npos);
        for (const auto& line : body) EXPECT_EQ(place.text.find(line), std::string::npos) << line;
        if (!place.may_name_a_key) {
            EXPECT_EQ(place.text.find("PRIVATE KEY"), std::string::npos);
        }
    }
    // Nothing is logged at all.
    EXPECT_EQ(places[0].text, "");
    EXPECT_EQ(places[1].text, "");
}

}  // namespace
}  // namespace kavri
