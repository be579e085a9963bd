#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "harness.h"
#include "logic/common/ossl.h"
#include "temp_dir.h"
#include "valid_csr_form.h"

namespace kavri::testing {
namespace {

// Eight keys: four bytes each in UTF-8, beyond the 16-bit range of a UTF-16 code unit.
const std::string kEmojiPassword =
    "\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91"
    "\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91\xF0\x9F\x94\x91";
// What a 16-bit build made of it.
const std::string kReplacedPassword =
    "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
    "\xEF\xBF\xBD";
// U+20B9F, a CJK character outside the Basic Multilingual Plane, in a Swedish company name.
const std::string kRareCjkOrganisation = "\xF0\xA0\xAE\x9F F\xC3\xB6retag";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether the PEM private key opens with exactly these password bytes.
bool key_opens_with(const std::filesystem::path& key, const std::string& password) {
    const std::string pem = read_file(key);
    ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    ossl::EvpPkeyPtr opened(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, const_cast<char*>(password.c_str())));
    ERR_clear_error();
    return opened != nullptr;
}

// The bytes of the request subject's O entry and whether it is a UTF8String.
std::string organisation_in_request(const std::filesystem::path& csr, bool& utf8_string) {
    const std::string pem = read_file(csr);
    ossl::BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    ossl::X509ReqPtr request(PEM_read_bio_X509_REQ(bio.get(), nullptr, nullptr, nullptr));
    if (!request) return {};
    const X509_NAME* subject = X509_REQ_get_subject_name(request.get());
    const int at = X509_NAME_get_index_by_NID(subject, NID_organizationName, -1);
    if (at < 0) return {};
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at));
    utf8_string = ASN1_STRING_type(value) == V_ASN1_UTF8STRING;
    return {reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
            static_cast<std::size_t>(ASN1_STRING_length(value))};
}

enum class Input { Typed, Pasted };

class UnicodeInputTest : public ::testing::TestWithParam<Input> {
  protected:
    void SetUp() override { h.accept_terms(); }

    // Enters the text the way a user would: key by key, or Ctrl+V from the clipboard.
    void enter(const char* field, const std::string& text) {
        if (GetParam() == Input::Typed) {
            ASSERT_TRUE(h.replace_text(field, text));
        } else {
            ASSERT_TRUE(h.paste_into(field, text));
        }
    }

    ScopedHome home;
    TempDir out;
    Harness h;
};

TEST_P(UnicodeInputTest, EmojiPasswordAndRareCjkNameReachTheKeyAndRequestByteForByte) {
    fill_valid_csr_form(h.app.csr_form, "", out.path().string());
    h.frame();
    enter("##organization", kRareCjkOrganisation);
    enter("##password", kEmojiPassword);
    enter("##confirm_password", kEmojiPassword);
    EXPECT_EQ(h.app.csr_form.organization, kRareCjkOrganisation);
    EXPECT_EQ(h.app.csr_form.password, kEmojiPassword);
    EXPECT_EQ(h.app.csr_form.confirm_password, kEmojiPassword);

    ASSERT_TRUE(h.click("Generate Key and CSR"));
    ASSERT_TRUE(h.app.last_generation.has_value()) << h.app.csr_status.text;
    const GenerationResult& result = *h.app.last_generation;
    EXPECT_TRUE(key_opens_with(result.key_path, kEmojiPassword));
    EXPECT_FALSE(key_opens_with(result.key_path, kReplacedPassword));
    bool utf8_string = false;
    EXPECT_EQ(organisation_in_request(result.csr_path, utf8_string), kRareCjkOrganisation);
    EXPECT_TRUE(utf8_string);
    // The result card shows the name as it went into the request.
    EXPECT_NE(h.text_containing(kRareCjkOrganisation), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Input, UnicodeInputTest, ::testing::Values(Input::Typed, Input::Pasted),
                         [](const ::testing::TestParamInfo<Input>& param) {
                             return param.param == Input::Typed ? "Typed" : "Pasted";
                         });

}  // namespace
}  // namespace kavri::testing
