/*
 * Runs create_keystore on a filled-in app state with a real key file on disk, then checks the
 * state it leaves and the PKCS#12 file it writes. The fixture prepares a fresh home, folder, key
 * and certificates before each test, so a test changes one thing, makes the call and compares. The
 * written file is read back by command-line tools and by OpenSSL's own structures, and both
 * readings must agree on order, protection and attributes. The later tests cover output naming,
 * settings that cannot be saved, refused input and a failing write. The test key and its
 * certificate are shared by the whole process and must stay unchanged.
 */
#include "logic/keystore/keystore.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"
#include "test_pki.h"
#include "ui/keystore/keystore_actions.h"
#include "ui/shell/app.h"

namespace kavri {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::ScopedHome;
using testing::TempDir;

// A trailing blank is part of the password: it must survive into the keystore unchanged.
const std::string kPassword = "correct horse ";
const std::string kSuccess = "Keystore created successfully.";

// The key pair every keystore test signs for, made once (RSA generation is slow).
EVP_PKEY* test_key() {
    // The static owns the key until the process ends, so callers borrow the pointer and must not
    // free it.
    static const ossl::EvpPkeyPtr key = testing::make_rsa_key();
    return key.get();
}

// Issued once and cached, so the certificate pasted into the app and the one the tests later
// compare or digest are the same text.
const std::string& leaf_pem() {
    static const std::string pem = testing::test_pki().issue_leaf(test_key());
    return pem;
}

// The status is the raw value from pclose, not an exit code: 0 is a clean exit, exit code 1
// appears as 256 on Linux, and -1 means the command could not be started.
struct Command {
    int status = -1;
    std::string out;
};

// The text goes through the shell, so callers must quote paths and passwords. Standard error is
// merged into the output because tools may print their report there. The redirection is appended
// at the end, so in a pipeline it would cover just the last command.
Command run(const std::string& command) {
    Command result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) result.out.append(buf, n);
    // Closing waits for the command to end. It comes after reading to end of file, so the command
    // is not cut off while it still has output to write.
    result.status = pclose(pipe);
    return result;
}

// Cuts out PEM blocks in order of appearance, dropping the text between them. The label must match
// in full: "PRIVATE KEY" does not pick up "ENCRYPTED PRIVATE KEY", because the marker begins with
// "-----BEGIN ".
std::vector<std::string> pem_blocks(const std::string& text, const std::string& label) {
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----\n";
    std::vector<std::string> blocks;
    for (auto at = text.find(begin); at != std::string::npos; at = text.find(begin, at + 1)) {
        // The final newline is kept so a block compares equal to whole PEM text. For a certificate
        // starting at 10 with its end marker at 100, the length is 100 + 26 - 10 = 116.
        blocks.push_back(text.substr(at, text.find(end, at) + end.size() - at));
    }
    return blocks;
}

// Looks at names in this one folder, so a link ending in .pfx counts even if its target is
// missing. The iteration order is unspecified, so compare the number of entries, not their
// sequence.
std::vector<fs::path> keystores_in(const fs::path& dir) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".pfx") found.push_back(entry.path().filename());
    }
    return found;
}

class CreateKeystore : public ::testing::Test {
  protected:
    void SetUp() override {
        key_path = dir / "acme.key";
        testing::write_pkcs8_key_file(key_path, test_key(), kPassword);
        // The blanks around the path must be trimmed by the call; the first test compares the
        // field afterwards with the bare path.
        app.keystore_key_path = "  " + key_path.string() + "\t";
        app.keystore_password = kPassword;
        app.signed_certificate_pem = leaf_pem();
        app.ca_certificates_pem = testing::test_pki().ca_pem();
        // A result left from an earlier run, so a failing call has to clear it. Without this, the
        // check for no result would pass even if the field were left alone.
        app.keystore_result = KeystoreResult{"/stale.pfx", "/stale.key"};
    }

    // Checks that a refused call leaves nothing behind: no result, no keystore, no settings file
    // and a default configuration. It looks at the fixture's shared folders, so it cannot follow a
    // successful call in the same test.
    void expect_failure(const KavriCsrApp& after, const std::string& message) {
        EXPECT_EQ(after.keystore_status.text, message);
        EXPECT_EQ(after.keystore_status.kind, StatusKind::Error);
        EXPECT_FALSE(after.keystore_result);
        EXPECT_TRUE(keystores_in(dir.path()).empty());
        EXPECT_FALSE(fs::exists(home.config_file()));
        EXPECT_EQ(after.config, AppConfig{});
    }

    ScopedHome home;
    TempDir dir;
    fs::path key_path;
    KavriCsrApp app;
};

TEST_F(CreateKeystore, WritesKeyAndChainThatOtherToolsRead) {
    create_keystore(app);
    ASSERT_EQ(app.keystore_status, (StatusMessage{kSuccess, StatusKind::Success}));
    // The output name comes from the key file: acme.key gives acme-keystore.pfx in the same
    // folder.
    const fs::path out = dir / "acme-keystore.pfx";
    ASSERT_TRUE(app.keystore_result);
    EXPECT_EQ(app.keystore_result->keystore_path, out);
    EXPECT_EQ(app.keystore_result->key_path, key_path);
    EXPECT_EQ(app.keystore_key_path, key_path.string());
    EXPECT_EQ(app.config.last_private_key_path, key_path);
    EXPECT_NE(testing::read_file(home.config_file()).find(key_path.string()), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    // The mask drops the file type bits. The keystore holds a private key, so just its owner may
    // read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600U);

    // Passing the password through the environment keeps its trailing blank away from shell word
    // splitting.
    ScopedEnv pass("KAVRI_TEST_PASS", kPassword);
    const std::string file = " -in '" + out.string() + "' -passin env:KAVRI_TEST_PASS";

    // Content order, protection parameters and MAC exactly as the library's reader reports them.
    const Command info = run("openssl pkcs12 -info -noout" + file);
    EXPECT_EQ(info.status, 0) << info.out;
    // With -noout the report has structure lines but no certificates or key. Three certificate
    // bags are the signed certificate and two CA certificates; the key follows in a content of its
    // own.
    EXPECT_EQ(info.out,
              "MAC: sha256, Iteration 2048\n"
              "MAC length: 32, salt length: 8\n"
              "PKCS7 Encrypted data: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF "
              "hmacWithSHA256\n"
              "Certificate bag\nCertificate bag\nCertificate bag\n"
              "PKCS7 Data\n"
              "Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF "
              "hmacWithSHA256\n");

    // The certificates in order, the attributes, and the very key we started from.
    const Command dump = run("openssl pkcs12 -info -nodes" + file);
    ASSERT_EQ(dump.status, 0) << dump.out;
    const auto& pki = testing::test_pki();
    // Order matters here: signed certificate, root, then intermediate. A reordered CA pair would
    // fail this comparison.
    EXPECT_EQ(pem_blocks(dump.out, "CERTIFICATE"),
              (std::vector<std::string>{leaf_pem(), pki.root_pem(), pki.intermediate_pem()}));
    const auto keys = pem_blocks(dump.out, "PRIVATE KEY");
    ASSERT_EQ(keys.size(), 1U);
    // The memory BIO reads the string in place without copying it, so the string must outlive the
    // BIO.
    ossl::BioPtr bio(BIO_new_mem_buf(keys[0].data(), static_cast<int>(keys[0].size())));
    ossl::EvpPkeyPtr read_back(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ASSERT_TRUE(read_back);
    // Compared with 1 rather than tested for truth, because EVP_PKEY_eq can also return negative
    // values, which would count as true.
    EXPECT_EQ(EVP_PKEY_eq(read_back.get(), test_key()), 1);

    // An independent PKCS#12 reader: salt sizes (16 for both PBES2 contents, 8 for the MAC),
    // the same name and key ID on the certificate and the key, none on the CA certificates.
    const Command gnutls = run("certtool --p12-info --inder --password '" + kPassword +
                               "' --infile '" + out.string() + "'");
    ASSERT_EQ(gnutls.status, 0) << gnutls.out;
    std::vector<std::string> facts;
    // Splits the report into lines and keeps the chosen facts in printed order, which ties each
    // name and ID to the bag printed before it. A last line without a newline is still taken:
    // substr clips the huge length and the position moves to the end.
    for (std::size_t at = 0; at < gnutls.out.size();) {
        const auto eol = gnutls.out.find('\n', at);
        std::string line = gnutls.out.substr(at, eol - at);
        at = eol == std::string::npos ? gnutls.out.size() : eol + 1;
        // The tabs are part of the match: one tab marks the salt of the MAC or the encrypted
        // content, two tabs the salt of the key bag. A line can match at most one prefix, so it is
        // added once.
        for (const char* prefix : {"\tSalt size:", "\tFriendly name:", "\tKey ID:",
                                   "\tIteration count:", "\tType:", "\t\tSalt size:"}) {
            if (line.starts_with(prefix)) facts.push_back(line);
        }
    }
    unsigned char id[20];
    unsigned int id_length = 0;
    ossl::BioPtr leaf_bio(BIO_new_mem_buf(leaf_pem().data(), static_cast<int>(leaf_pem().size())));
    ossl::X509Ptr leaf(PEM_read_bio_X509(leaf_bio.get(), nullptr, nullptr, nullptr));
    ASSERT_EQ(X509_digest(leaf.get(), EVP_sha1(), id, &id_length), 1);
    // The expected ID is the SHA-1 digest of the whole signed certificate, not of its public key,
    // written as certtool prints it: bytes 0A and FF become "0A:FF".
    std::string key_id = "\tKey ID: ";
    for (unsigned int i = 0; i < id_length; ++i) {
        // Room for a colon, two hex digits and the terminating null.
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ":%02X", id[i]);
        key_id += hex;
    }
    // A name and ID follow the first certificate and the key. The next two certificate lines have
    // nothing after them, which is how missing attributes on the CA certificates show.
    const std::vector<std::string> expected = {
        "\tSalt size: 8",
        "\tIteration count: 2048",
        "\tType: Encrypted",
        "\tSalt size: 16",
        "\tIteration count: 2048",
        "\tType: Certificate",
        "\tFriendly name: acme",
        key_id,
        "\tType: Certificate",
        "\tType: Certificate",
        "\tType: PKCS #8 Encrypted key",
        "\t\tSalt size: 16",
        "\tFriendly name: acme",
        key_id,
    };
    EXPECT_EQ(facts, expected) << gnutls.out;
}

// What PKCS#12 content protection says about itself: the scheme, the key derivation and the cipher
// as short names, the salt length, the rounds and the PRF.
struct Protection {
    std::string scheme, derivation, cipher, prf;
    // Negative defaults mark values that were not read, so a partly decoded description cannot
    // equal a complete one.
    int salt_length = -1;
    long iterations = -1;
    bool operator==(const Protection&) const = default;
};

// GoogleTest uses this to print both sides when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Protection& p) {
    return out << p.scheme << "/" << p.derivation << "/" << p.cipher << "/" << p.prf << " salt "
               << p.salt_length << " iterations " << p.iterations;
}

// An object OpenSSL does not know maps to NID_undef and comes back as "UNDEF"; "unknown" is left
// for a number with no name at all.
std::string short_name(const ASN1_OBJECT* object) {
    const char* name = OBJ_nid2sn(OBJ_obj2nid(object));
    return name != nullptr ? name : "unknown";
}

// Unwraps two layers of DER: the algorithm's parameters hold the PBES2 settings, and the key
// derivation inside has its own parameters with salt, rounds and PRF. If a layer is absent or does
// not decode, it returns what was found so far, and the comparison then shows how far it got.
Protection protection_of(const X509_ALGOR* algorithm) {
    Protection p;
    const ASN1_OBJECT* oid = nullptr;
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(&oid, &type, &value, algorithm);
    p.scheme = short_name(oid);
    if (type != V_ASN1_SEQUENCE) return p;
    const auto* parameter = static_cast<const ASN1_STRING*>(value);
    // The decoder moves this pointer past what it reads, so it is a separate variable and is set
    // again before the second decode.
    const unsigned char* der = ASN1_STRING_get0_data(parameter);
    std::unique_ptr<PBE2PARAM, decltype(&PBE2PARAM_free)> pbe2(
        d2i_PBE2PARAM(nullptr, &der, ASN1_STRING_length(parameter)), PBE2PARAM_free);
    if (!pbe2) return p;
    p.derivation = short_name(pbe2->keyfunc->algorithm);
    p.cipher = short_name(pbe2->encryption->algorithm);
    const ASN1_TYPE* kdf = pbe2->keyfunc->parameter;
    if (kdf == nullptr || kdf->type != V_ASN1_SEQUENCE) return p;
    der = ASN1_STRING_get0_data(kdf->value.sequence);
    std::unique_ptr<PBKDF2PARAM, decltype(&PBKDF2PARAM_free)> pbkdf2(
        d2i_PBKDF2PARAM(nullptr, &der, ASN1_STRING_length(kdf->value.sequence)), PBKDF2PARAM_free);
    if (!pbkdf2) return p;
    // PBKDF2 allows a salt that is not an octet string; such a salt has no length to read here, so
    // the default of -1 stays.
    if (pbkdf2->salt->type == V_ASN1_OCTET_STRING) {
        p.salt_length = ASN1_STRING_length(pbkdf2->salt->value.octet_string);
    }
    p.iterations = ASN1_INTEGER_get(pbkdf2->iter);
    // The PRF field is optional, and leaving it out means HMAC with SHA-1. A keystore that omits
    // it therefore fails a comparison that expects SHA-256.
    p.prf = pbkdf2->prf != nullptr ? short_name(pbkdf2->prf->algorithm) : "hmacWithSHA1";
    return p;
}

// A bag's friendlyName and localKeyID ("" when absent; the ID as its raw bytes).
std::pair<std::string, std::string> bag_attributes(const PKCS12_SAFEBAG* bag) {
    std::string name;
    // The cast is needed because the function takes a non-const bag. It returns a newly allocated
    // string that must be released with OPENSSL_free.
    if (char* utf8 = PKCS12_get_friendlyname(const_cast<PKCS12_SAFEBAG*>(bag))) {
        name = utf8;
        OPENSSL_free(utf8);
    }
    std::string id;
    if (const ASN1_TYPE* attribute = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
        attribute != nullptr && attribute->type == V_ASN1_OCTET_STRING) {
        const ASN1_OCTET_STRING* bytes = attribute->value.octet_string;
        // Copied with an explicit length, since a digest may contain zero bytes. The attribute
        // itself still belongs to the bag.
        id.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(bytes)),
                  static_cast<std::size_t>(ASN1_STRING_length(bytes)));
    }
    return {name, id};
}

// The same protection, MAC and attributes that the command-line readers report above, read from
// the file through the library's own PKCS#12 structures, so no tool's wording is involved.
TEST_F(CreateKeystore, ProtectionAndAttributesAsTheLibraryReadsThem) {
    create_keystore(app);
    ASSERT_EQ(app.keystore_status, (StatusMessage{kSuccess, StatusKind::Success}));
    const std::string der = testing::read_file(dir / "acme-keystore.pfx");
    const auto* at = reinterpret_cast<const unsigned char*>(der.data());
    std::unique_ptr<PKCS12, decltype(&PKCS12_free)> p12(
        d2i_PKCS12(nullptr, &at, static_cast<long>(der.size())), PKCS12_free);
    ASSERT_TRUE(p12);

    // The MAC: SHA-256 over 2048 rounds with an 8-byte salt, a 32-byte digest, and it verifies.
    const ASN1_OCTET_STRING* mac = nullptr;
    const X509_ALGOR* mac_algorithm = nullptr;
    const ASN1_OCTET_STRING* mac_salt = nullptr;
    const ASN1_INTEGER* mac_iterations = nullptr;
    PKCS12_get0_mac(&mac, &mac_algorithm, &mac_salt, &mac_iterations, p12.get());
    // A file without a MAC gives null here, so this must hold before the algorithm, salt and
    // rounds are read. The pointers belong to the parsed file and must not be freed.
    ASSERT_NE(mac, nullptr);
    const ASN1_OBJECT* mac_oid = nullptr;
    X509_ALGOR_get0(&mac_oid, nullptr, nullptr, mac_algorithm);
    EXPECT_EQ(short_name(mac_oid), "SHA256");
    EXPECT_EQ(ASN1_STRING_length(mac), 32);
    EXPECT_EQ(ASN1_STRING_length(mac_salt), 8);
    EXPECT_EQ(ASN1_INTEGER_get(mac_iterations), 2048);
    // The explicit length of 14 includes the trailing blank.
    EXPECT_EQ(PKCS12_verify_mac(p12.get(), kPassword.c_str(), static_cast<int>(kPassword.size())),
              1);

    const Protection expected{"PBES2", "PBKDF2", "AES-256-CBC", "hmacWithSHA256", 16, 2048};
    unsigned char leaf_digest[SHA_DIGEST_LENGTH];
    unsigned int digest_length = 0;
    ossl::BioPtr leaf_bio(BIO_new_mem_buf(leaf_pem().data(), static_cast<int>(leaf_pem().size())));
    ossl::X509Ptr leaf(PEM_read_bio_X509(leaf_bio.get(), nullptr, nullptr, nullptr));
    ASSERT_EQ(X509_digest(leaf.get(), EVP_sha1(), leaf_digest, &digest_length), 1);
    // The name and key ID expected on both the signed certificate and the key. Readers use the
    // shared ID to pair the two.
    const std::pair<std::string, std::string> named{
        "acme", std::string(reinterpret_cast<const char*>(leaf_digest), digest_length)};

    // Two contents: the certificates encrypted, then the shrouded key in plain data.
    std::unique_ptr<STACK_OF(PKCS7), void (*)(STACK_OF(PKCS7)*)> contents(
        PKCS12_unpack_authsafes(p12.get()),
        [](STACK_OF(PKCS7) * s) { sk_PKCS7_pop_free(s, PKCS7_free); });
    // The unpacked stack is a separate object from the parsed file, so it has its own deleter,
    // which frees the elements as well as the stack.
    ASSERT_TRUE(contents);
    ASSERT_EQ(sk_PKCS7_num(contents.get()), 2);
    const auto free_bags = [](STACK_OF(PKCS12_SAFEBAG) * s) {
        sk_PKCS12_SAFEBAG_pop_free(s, PKCS12_SAFEBAG_free);
    };

    PKCS7* certificates = sk_PKCS7_value(contents.get(), 0);
    // The content is a union, so its type must be confirmed before the encrypted member is read.
    ASSERT_EQ(OBJ_obj2nid(certificates->type), NID_pkcs7_encrypted);
    EXPECT_EQ(protection_of(certificates->d.encrypted->enc_data->algorithm), expected);
    std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), decltype(free_bags)> certificate_bags(
        PKCS12_unpack_p7encdata(certificates, kPassword.c_str(),
                                static_cast<int>(kPassword.size())),
        free_bags);
    // Unpacking decrypts with the password and gives null on failure, so this also shows that the
    // password opens the certificates.
    ASSERT_TRUE(certificate_bags);
    ASSERT_EQ(sk_PKCS12_SAFEBAG_num(certificate_bags.get()), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("certificate bag " + std::to_string(i));
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(certificate_bags.get(), i);
        EXPECT_EQ(PKCS12_SAFEBAG_get_nid(bag), NID_certBag);
        // Only the signed certificate, the first, carries the key's name and ID.
        const std::pair<std::string, std::string> none;
        // An absent attribute reads as an empty string, so a pair of empty strings means the bag
        // has neither name nor ID.
        EXPECT_EQ(bag_attributes(bag), i == 0 ? named : none);
    }

    PKCS7* key_content = sk_PKCS7_value(contents.get(), 1);
    // This content is not encrypted as a whole and unpacks without a password; the protection lies
    // on the key bag inside it.
    ASSERT_EQ(OBJ_obj2nid(key_content->type), NID_pkcs7_data);
    std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), decltype(free_bags)> key_bags(
        PKCS12_unpack_p7data(key_content), free_bags);
    ASSERT_TRUE(key_bags);
    ASSERT_EQ(sk_PKCS12_SAFEBAG_num(key_bags.get()), 1);
    const PKCS12_SAFEBAG* key_bag = sk_PKCS12_SAFEBAG_value(key_bags.get(), 0);
    // Required before the encrypted key is fetched below, since other bag types have none to
    // return.
    ASSERT_EQ(PKCS12_SAFEBAG_get_nid(key_bag), NID_pkcs8ShroudedKeyBag);
    EXPECT_EQ(bag_attributes(key_bag), named);
    const X509_ALGOR* key_algorithm = nullptr;
    X509_SIG_get0(PKCS12_SAFEBAG_get0_pkcs8(key_bag), &key_algorithm, nullptr);
    EXPECT_EQ(protection_of(key_algorithm), expected);
    // Neither creating the keystore nor reading it may leave an entry in OpenSSL's error queue,
    // where later code could take it for its own failure.
    EXPECT_EQ(ERR_peek_error(), 0U);
}

TEST_F(CreateKeystore, EveryClickTakesTheNextFreeName) {
    create_keystore(app);
    create_keystore(app);
    create_keystore(app);
    ASSERT_EQ(app.keystore_status.text, kSuccess);
    // Numbering starts at 2: the three calls give acme-keystore.pfx, acme-keystore-2.pfx and
    // acme-keystore-3.pfx, and the result names the latest.
    EXPECT_EQ(app.keystore_result->keystore_path, dir / "acme-keystore-3.pfx");
    EXPECT_EQ(keystores_in(dir.path()).size(), 3U);
}

TEST_F(CreateKeystore, UnencryptedKeyOpensWithAnyPasswordWhichThenProtectsTheKeystore) {
    // Replaces the fixture's encrypted key file at the same path; no password means the key is
    // stored in the clear.
    testing::write_pkcs8_key_file(key_path, test_key(), std::nullopt);
    app.keystore_password = "any other";
    create_keystore(app);
    ASSERT_EQ(app.keystore_status.text, kSuccess);
    const std::string der = testing::read_file(dir / "acme-keystore.pfx");
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    ossl::Pkcs12Ptr p12(d2i_PKCS12(nullptr, &p, static_cast<long>(der.size())));
    ASSERT_TRUE(p12);
    EXPECT_EQ(PKCS12_verify_mac(p12.get(), "any other", -1), 1);
    // The fixture's password must fail, which shows that the typed password went into the
    // keystore. A length of -1 tells OpenSSL to measure the string itself.
    EXPECT_EQ(PKCS12_verify_mac(p12.get(), kPassword.c_str(), -1), 0);
    // The error queue belongs to the thread and outlives a test, and another test expects it to be
    // empty.
    ERR_clear_error();
}

// A name that looked free when chosen but is taken when written (here a dangling link, which a
// metadata lookup cannot see) is never followed or replaced: the next name is used.
TEST_F(CreateKeystore, NameTakenAfterItWasChosenIsSkipped) {
    const fs::path target = dir / "elsewhere.pfx";
    fs::create_symlink(target, dir / "acme-keystore.pfx");
    create_keystore(app);
    ASSERT_EQ(app.keystore_status.text, kSuccess);
    EXPECT_EQ(app.keystore_result->keystore_path, dir / "acme-keystore-2.pfx");
    EXPECT_TRUE(fs::is_regular_file(dir / "acme-keystore-2.pfx"));
    // Writing through the link would have created its target, so a missing target shows that the
    // link was not followed.
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(CreateKeystore, SettingsSaveFailureIsAWarningOnSuccess) {
    // A plain file in place of a folder makes creating the settings folder fail even for root,
    // whom permissions would not stop.
    testing::write_file(home.path() / "AppData", "a file where the settings folder should go");
    create_keystore(app);
    EXPECT_EQ(app.keystore_status.kind, StatusKind::Success);
    // Just the start is compared, as the rest depends on the path and the system's error text.
    EXPECT_TRUE(app.keystore_status.text.starts_with(
        kSuccess + " Warning: Could not save app settings: Could not create "))
        << app.keystore_status.text;
    // The keystore is already written when saving the settings fails, so the result and the file
    // must both remain.
    ASSERT_TRUE(app.keystore_result);
    EXPECT_TRUE(fs::is_regular_file(app.keystore_result->keystore_path));
    EXPECT_EQ(app.keystore_key_path, key_path.string());
}

// Also fixes the order of the checks: several cases break two inputs and expect the message for
// the earlier one. The order is key path, password, signed certificate, CA certificates, then
// opening the key. One CA certificate with a wrong password, for example, reports the certificate
// count.
TEST_F(CreateKeystore, RefusedInputsWriteNothing) {
    const auto other_key = testing::make_rsa_key();
    // Issued by the same test PKI for a different key, so the mismatch with the selected key is
    // what gets refused.
    const std::string other_leaf = testing::test_pki().issue_leaf(other_key.get());
    const fs::path folder = dir / "folder.key";
    fs::create_directory(folder);
    testing::write_file(dir / "junk.key", "not a key");
    const std::string cannot_open =
        "Could not open the private key with the supplied password. "
        "Please confirm the key file and password.";
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture; the folder and the other
        // certificate are passed in instead.
        void (*change)(KavriCsrApp&, const fs::path& dir, const std::string& other_leaf);
        std::string message;
    };
    const std::vector<Case> cases = {
        {"everything empty",
         [](KavriCsrApp& a, const fs::path&, const std::string&) {
             a.keystore_key_path.clear();
             a.keystore_password.clear();
             a.signed_certificate_pem.clear();
             a.ca_certificates_pem.clear();
         },
         "Please choose the private key file."},
        {"key path of spaces",
         [](KavriCsrApp& a, const fs::path&, const std::string&) {
             // The last two bytes are a UTF-8 no-break space, so trimming has to handle more than
             // ASCII blanks.
             a.keystore_key_path = " \t\xC2\xA0";
         },
         "Please choose the private key file."},
        {"missing key file",
         [](KavriCsrApp& a, const fs::path& d, const std::string&) {
             a.keystore_key_path = (d / "missing.key").string();
             a.signed_certificate_pem.clear();
         },
         "The selected private key file does not exist. Please browse to an existing file."},
        {"key path is a folder",
         [](KavriCsrApp& a, const fs::path& d, const std::string&) {
             a.keystore_key_path = (d / "folder.key").string();
         },
         "The selected private key path must point to a file."},
        {"empty password",
         [](KavriCsrApp& a, const fs::path&, const std::string&) { a.keystore_password.clear(); },
         "Private key password is required."},
        {"password of spaces",
         [](KavriCsrApp& a, const fs::path&, const std::string&) {
             a.keystore_password = "   ";
             a.ca_certificates_pem.clear();
         },
         "Private key password is required."},
        {"signed certificate missing",
         [](KavriCsrApp& a, const fs::path&, const std::string&) {
             a.signed_certificate_pem = "\n";
             a.ca_certificates_pem.clear();
         },
         "Please paste the signed certificate."},
        {"one CA certificate",
         [](KavriCsrApp& a, const fs::path&, const std::string&) {
             a.ca_certificates_pem = testing::test_pki().root_pem();
             a.keystore_password = "wrong";
         },
         "The root CA and intermediate certificate field must contain exactly 2 PEM "
         "certificates."},
        {"wrong password",
         [](KavriCsrApp& a, const fs::path&, const std::string&) { a.keystore_password = "wrong"; },
         cannot_open},
        {"password without its trailing blank",
         [](KavriCsrApp& a, const fs::path&, const std::string&) {
             // One blank shorter than the real password. If the password were trimmed anywhere,
             // this case would open the key.
             a.keystore_password = "correct horse";
         },
         cannot_open},
        {"not a key file",
         [](KavriCsrApp& a, const fs::path& d, const std::string&) {
             a.keystore_key_path = (d / "junk.key").string();
         },
         cannot_open},
        {"unreadable key file",
         [](KavriCsrApp& a, const fs::path&, const std::string&) {
             // This path exists and is not a folder, but reading it from the start fails because
             // nothing is mapped at address zero. It reaches the read error even as root.
             a.keystore_key_path = "/proc/self/mem";
         },
         "Could not read /proc/self/mem"},
        {"certificate for another key",
         [](KavriCsrApp& a, const fs::path&, const std::string& other) {
             a.signed_certificate_pem = other;
         },
         "The signed certificate does not match the selected private key."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from its own copy of the prepared state, so its changes and the stale
        // result do not carry over. The folder is shared, so a keystore left by one case also
        // fails the cases after it.
        KavriCsrApp attempt = app;
        attempt.keystore_key_path = key_path.string();
        c.change(attempt, dir.path(), other_leaf);
        create_keystore(attempt);
        expect_failure(attempt, c.message);
    }
}

// Runs as root, so permissions cannot make the write fail; a file size limit in a child process
// can. The child reports the status text and whether a result was set.
TEST_F(CreateKeystore, WriteFailureNamesTheOutputAndChangesNothingElse) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        // Exceeding the size limit normally kills the process by signal. With the signal ignored,
        // the write returns an error that the code under test can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 100 bytes is far below the size of a keystore. It applies to files, not
        // pipes, so the report can still be sent.
        const rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        create_keystore(app);
        const std::string report = (app.keystore_result ? "result|" : "none|") +
                                   app.keystore_status.text + "|" +
                                   std::to_string(static_cast<int>(app.keystore_status.kind));
        (void)!write(fds[1], report.data(), report.size());
        // Leaves at once, without running the fixture's destructors or the remaining tests, which
        // belong to the parent.
        _exit(0);
    }
    // The parent must close its copy of the write end, or the read loop would wait forever for end
    // of file after the child exits.
    close(fds[1]);
    std::string report;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        report.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The fields are result, message and the numeric status kind. "none" shows that the stale
    // result was cleared in the child, whose memory the parent cannot see.
    EXPECT_EQ(report, "none|Failed to write " + (dir / "acme-keystore.pfx").string() + "|2");
    // The child shares the file system with the parent, so a partly written keystore would be
    // found here.
    EXPECT_TRUE(keystores_in(dir.path()).empty());
    EXPECT_FALSE(fs::exists(home.config_file()));
}

}  // namespace
}  // namespace kavri
