/*
 * Exercises the form behind a certificate signing request: its start values, the subject summary,
 * the file name prefix derived from the organisation, and the checks made before a key is
 * generated. The rule tables share one path: a fresh valid form, one change by the case's lambda,
 * then a verdict from validate_for_generation or can_generate. The first reports a message for the
 * rule that failed, the second gives a plain yes or no from fewer conditions. The default folder
 * comes from the environment when a form is constructed, so tests of it set the variables first.
 * Path rules that differ by platform are chosen with _WIN32.
 */
#include "logic/csr/csr_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "logic/platform/paths.h"
#include "temp_dir.h"
#include "valid_csr_form.h"

namespace kavri {
namespace {

using kavri::testing::fill_valid_csr_form;
using kavri::testing::ScopedEnv;
using kavri::testing::TempDir;

// A form that passes every rule; each case below breaks one thing.
CsrForm valid_form() {
    CsrForm form;
#ifdef _WIN32
    fill_valid_csr_form(form, "correct horse", "C:\\Users\\user\\Keys");
#else
    fill_valid_csr_form(form, "correct horse", "/home/user/keys");
#endif
    form.file_prefix = "acme-ab";
    return form;
}

TEST(CsrFormDefaults, FieldsHaveTheirStartValues) {
    const CsrForm form;
    EXPECT_EQ(form.country, "SE");
    EXPECT_EQ(form.key_size, 4096u);
    EXPECT_TRUE(form.encrypt_private_key);
    EXPECT_FALSE(form.prefix_edited);
    // output_dir is left out of this list because a new form already fills it from the
    // environment; its value has its own tests below.
    for (const auto* text : {&form.common_name, &form.organizational_unit, &form.organization,
                             &form.organization_identifier, &form.password, &form.confirm_password,
                             &form.file_prefix}) {
        EXPECT_TRUE(text->empty());
    }
}

// HOME is asked before USERPROFILE, and the temporary folder is the last resort. Whichever folder
// is chosen, its Documents subfolder is preferred if there is one. The first case sets both
// variables, so it also shows that HOME wins.
TEST(CsrFormDefaults, OutputFolderFollowsHomeThenProfileThenTemp) {
    TempDir home;
    TempDir profile;
    TempDir file_home;
    std::filesystem::create_directory(home / "Documents");
    // A plain file named Documents shows that existing is not enough: the probe must find a
    // directory, or it stays with the home folder itself.
    kavri::testing::write_file(file_home / "Documents", "not a folder");

    struct Case {
        const char* name;
        // An empty optional stands for a variable that is not set during the case.
        std::optional<std::string> home;
        std::optional<std::string> profile;
        std::filesystem::path expected;
    };
    const auto temp = platform::temp_directory();
    // The temporary folder belongs to the machine and may happen to contain Documents, so the
    // expected value is worked out by the same rule instead of being fixed.
    const auto temp_expected =
        std::filesystem::is_directory(temp / "Documents") ? temp / "Documents" : temp;
    const Case cases[] = {
        {"home with Documents", home.path().string(), profile.path().string(), home / "Documents"},
        {"Documents is a file", file_home.path().string(), std::nullopt, file_home.path()},
        {"profile without Documents", std::nullopt, profile.path().string(), profile.path()},
        {"neither variable", std::nullopt, std::nullopt, temp_expected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both variables must be in place before CsrForm() is constructed below, and the guards
        // must outlive that call, so they are named locals of the loop body and not temporaries.
        ScopedEnv home_env("HOME", c.home);
        ScopedEnv profile_env("USERPROFILE", c.profile);
        EXPECT_EQ(CsrForm().output_dir, platform::display_path(c.expected));
    }
}

// The folder must not be remembered between forms: Documents is created after the first form was
// built, and the second one has to pick it up.
TEST(CsrFormDefaults, ProbeIsRepeatedForEveryNewForm) {
    kavri::testing::ScopedHome home;
    EXPECT_EQ(CsrForm().output_dir, platform::display_path(home.path()));
    std::filesystem::create_directory(home.path() / "Documents");
    EXPECT_EQ(CsrForm().output_dir, platform::display_path(home.path() / "Documents"));
}

TEST(CsrForm, SubjectSummaryListsTrimmedPartsInOrder) {
    CsrForm form = valid_form();
    EXPECT_EQ(form.subject_summary(), "O=ACME AB, 2.5.4.97=559123-4567, C=SE");

    form.common_name = "Signing";
    form.organizational_unit = "Prod";
    EXPECT_EQ(form.subject_summary(), "CN=Signing, OU=Prod, O=ACME AB, 2.5.4.97=559123-4567, C=SE");

    form.common_name = "\t";
    form.organizational_unit = "   ";
    // The no-break space U+00A0 is trimmed like ASCII blanks, although it takes two bytes in
    // UTF-8; a trim that knew only ASCII would leave it after "ACME AB".
    form.organization = "ACME AB \u00A0";
    form.country = " SE\n";
    EXPECT_EQ(form.subject_summary(), "O=ACME AB, 2.5.4.97=559123-4567, C=SE");

    // Values go in as they are: no escaping.
    form.common_name = "a, b=c";
    EXPECT_EQ(form.subject_summary(), "CN=a, b=c, O=ACME AB, 2.5.4.97=559123-4567, C=SE");
}

TEST(DnForbiddenChars, EachForbiddenCharacterIsReportedByItself) {
    // The string_view leaves out the literal's terminating NUL, which a loop over the bare array
    // would also try. Each value holds a single suspect, for example "Ab # cd", so the message can
    // name no other character.
    for (const char c : std::string_view("!#$%&()*,./<>?@\\^~")) {
        const std::string value = std::string("Ab ") + c + " cd";
        const auto result = validate_dn_without_forbidden_chars("Label", value);
        ASSERT_FALSE(result) << value;
        EXPECT_EQ(result.error().message(),
                  std::string("Label contains a forbidden character: ") + c);
    }
}

TEST(DnForbiddenChars, FirstForbiddenCharacterWinsAndOthersPass) {
    const auto result = validate_dn_without_forbidden_chars("Organisation Name (O)", "Smith & Co.");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Organisation Name (O) contains a forbidden character: &");
    EXPECT_EQ(result.error().cause(), nullptr);

    // An empty value passes: this check looks only at characters, and a missing organisation is
    // reported by a separate rule with its own message.
    EXPECT_TRUE(validate_dn_without_forbidden_chars("L", ""));
    EXPECT_TRUE(validate_dn_without_forbidden_chars(
        "L", "Företag 1-2_3+4'\":;=[]{}|`\u00C5\u4E2D \u00A1\u00BF"));
}

TEST(CsrFormValidation, RulesReportTheFirstFailureInOrder) {
    struct Case {
        const char* name;
        std::function<void(CsrForm&)> change;
        std::string message;
    };
    const std::string ou_amp = "Organisational Unit (OU) contains a forbidden character: &";
    const Case cases[] = {
        {"OU before O",
         [](CsrForm& f) {
             // Two rules are broken at once, and the expected message is the one about the unit,
             // which proves that it is checked before the missing organisation.
             f.organizational_unit = "R&D";
             f.organization = "";
         },
         ou_amp},
        {"O required", [](CsrForm& f) { f.organization = " \t "; },
         "Organisation Name (O) is required."},
        {"O full stop", [](CsrForm& f) { f.organization = "ACME Inc."; },
         "Organisation Name (O) contains a forbidden character: ."},
        {"identifier required", [](CsrForm& f) { f.organization_identifier = "  "; },
         "Organisation Identifier (OID 2.5.4.97) is required."},
        {"identifier space", [](CsrForm& f) { f.organization_identifier = "5591 23"; },
         "Organisation Identifier may only contain letters, digits, '-' or '.'."},
        {"identifier non-ASCII", [](CsrForm& f) { f.organization_identifier = "55\u00F6"; },
         "Organisation Identifier may only contain letters, digits, '-' or '.'."},
        {"country lowercase", [](CsrForm& f) { f.country = "se"; },
         "Country (C) must be exactly two uppercase letters, for example SE."},
        {"country accented", [](CsrForm& f) { f.country = "S\u00C9"; },
         "Country (C) must be exactly two uppercase letters, for example SE."},
        {"country three letters", [](CsrForm& f) { f.country = "SEX"; },
         "Country (C) must be exactly two uppercase letters, for example SE."},
        {"key size", [](CsrForm& f) { f.key_size = 1024; },
         "Key size must be 2048, 3072, or 4096 bits."},
        {"password required", [](CsrForm& f) { f.password = ""; },
         "Private key password is required because encryption is enabled."},
        {"seven characters, fourteen bytes",
         [](CsrForm& f) {
             // Seven characters of two bytes each make 14 bytes, so a length counted in bytes
             // would pass the minimum of 8. Both fields get the same text, which keeps the
             // confirmation rule from being the cause.
             f.password = f.confirm_password = "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9";
         },
         "Password must be at least 8 characters."},
        {"confirmation differs", [](CsrForm& f) { f.confirm_password = "correct horse "; },
         "Password and Confirm Password do not match."},
        {"output folder required", [](CsrForm& f) { f.output_dir = " "; },
         "Please choose an output folder."},
        {"relative output folder", [](CsrForm& f) { f.output_dir = "keys"; },
         "Output folder must be an absolute path."},
        {"prefix required", [](CsrForm& f) { f.file_prefix = "\n"; },
         "File name prefix is required."},
        {"prefix slash", [](CsrForm& f) { f.file_prefix = "a/b"; },
         "File name prefix contains characters that are not allowed in file names."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The form is built anew for each case, so a change cannot leak into the next one. Some
        // changes touch several rules: an empty password is also too short and differs from its
        // confirmation, yet the message must be the "required" one.
        CsrForm form = valid_form();
        c.change(form);
        const auto result = form.validate_for_generation();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(result.error().cause(), nullptr);
    }
}

TEST(CsrFormValidation, EveryReservedFileNameCharacterIsRefused) {
    // The list applies on every platform, as no _WIN32 guard surrounds it: "key:" is refused on
    // POSIX too, where a file name could contain a colon.
    for (const char c : std::string_view("*/:<>?\\|\"")) {
        CsrForm form = valid_form();
        form.file_prefix = std::string("key") + c;
        EXPECT_FALSE(form.validate_for_generation()) << c;
    }
}

TEST(CsrFormValidation, AcceptedVariants) {
    struct Case {
        const char* name;
        std::function<void(CsrForm&)> change;
    };
    // Several rows sit at the edge of a rule. "  1234  " has 2 + 4 + 2 = 8 characters and passes
    // only because passwords are not trimmed. The common name "a.b&c" passes because the forbidden
    // characters are checked in the unit and the organisation but not there.
    const Case cases[] = {
        {"untouched", [](CsrForm&) {}},
        {"encryption off ignores passwords",
         [](CsrForm& f) {
             // With encryption on, "x" would be too short and "y" would not match it; switching
             // encryption off has to skip both rules.
             f.encrypt_private_key = false;
             f.password = "x";
             f.confirm_password = "y";
         }},
        {"eight two-byte characters",
         [](CsrForm& f) {
             // The smallest accepted length, eight characters in 16 bytes, is the counterpart of
             // the refused seven above.
             f.password = f.confirm_password = "\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9";
         }},
        {"password not trimmed", [](CsrForm& f) { f.password = f.confirm_password = "  1234  "; }},
        {"trimmed country", [](CsrForm& f) { f.country = "  SE\t"; }},
        {"identifier with dots", [](CsrForm& f) { f.organization_identifier = "SE.5591-Ab"; }},
        {"prefix with space, dot and control",
         [](CsrForm& f) { f.file_prefix = "my keys.v2\x01"; }},
        {"key size 3072", [](CsrForm& f) { f.key_size = 3072; }},
        {"full stop only in identifier and CN", [](CsrForm& f) { f.common_name = "a.b&c"; }},
        {"key size 4096", [](CsrForm& f) { f.key_size = 4096; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsrForm form = valid_form();
        c.change(form);
        const auto result = form.validate_for_generation();
        EXPECT_TRUE(result) << (result ? "" : result.error().message());
    }
}

// A true result does not promise that validate_for_generation will succeed. What counts here is
// that the needed fields are not blank and that the country has the right form; a password of one
// space is enough, since passwords are not trimmed.
TEST(CsrForm, CanGenerateOnlyChecksTheQuickConditions) {
    struct Case {
        const char* name;
        std::function<void(CsrForm&)> change;
        bool expected;
    };
    const Case cases[] = {
        {"valid", [](CsrForm&) {}, true},
        {"empty organisation", [](CsrForm& f) { f.organization = " "; }, false},
        {"empty identifier", [](CsrForm& f) { f.organization_identifier = ""; }, false},
        {"lowercase country", [](CsrForm& f) { f.country = "se"; }, false},
        {"empty folder", [](CsrForm& f) { f.output_dir = "\t"; }, false},
        {"empty prefix", [](CsrForm& f) { f.file_prefix = ""; }, false},
        {"encrypted without password", [](CsrForm& f) { f.password = ""; }, false},
        {"blank password counts", [](CsrForm& f) { f.password = " "; }, true},
        {"unencrypted without password",
         [](CsrForm& f) {
             f.encrypt_private_key = false;
             f.password = "";
         },
         true},
        // Left to validation at click time.
        {"forbidden character", [](CsrForm& f) { f.organization = "A&B"; }, true},
        {"relative folder", [](CsrForm& f) { f.output_dir = "keys"; }, true},
        {"short, unconfirmed password", [](CsrForm& f) { f.password = "x"; }, true},
        {"odd key size", [](CsrForm& f) { f.key_size = 512; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CsrForm form = valid_form();
        c.change(form);
        EXPECT_EQ(form.can_generate(), c.expected);
    }
}

TEST(SanitizeAsPrefix, DerivesLowercaseDashedNames) {
    // Letters are lowercased and kept along with numbers, a run of spaces and hyphens becomes one
    // dash, dashes at the ends go, and other characters vanish without leaving a dash. So "A & -
    // B" loses its "&", the blanks and hyphen around it merge, and "a-b" remains. The dotted
    // capital U+0130 must give a plain "i" with no combining dot.
    const std::pair<std::string, std::string> cases[] = {
        {"ACME AB", "acme-ab"},
        {"F\u00F6retag & Co.", "f\u00F6retag-co"},
        {"--Alpha__Beta--", "alphabeta"},
        {"a - b", "a-b"},
        {"&&&", ""},
        {"", ""},
        {"\u0130stanbul", "istanbul"},
        {"\u00C5RE \u00C4NG", "\u00E5re-\u00E4ng"},
        {"Unit \u216B \u00BD", "unit-\u217B-\u00BD"},  // Nl and No numbers are kept
        {"Tab\tSeparated", "tabseparated"},            // only space and hyphen make a dash
        {"a\u00A0b", "ab"},
        {"A & - B", "a-b"},
        {"\xFFOK\xC3", "ok"},  // ill-formed bytes are dropped
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(sanitize_as_prefix(input), expected) << input;
    }
}

TEST(CsrForm, AutomaticPrefixFollowsOrganisationUntilEdited) {
    CsrForm form;
    form.organization = "  ACME AB ";
    form.apply_automatic_prefix();
    EXPECT_EQ(form.file_prefix, "acme-ab");

    form.file_prefix = "";
    // The flag decides, not the content: a prefix the user has emptied stays empty instead of
    // being filled again from the new organisation. Only a new form, as below, starts following
    // the organisation again.
    form.prefix_edited = true;
    form.organization = "Other Org";
    form.apply_automatic_prefix();
    EXPECT_EQ(form.file_prefix, "");

    form = CsrForm();
    form.organization = "Other Org";
    form.apply_automatic_prefix();
    EXPECT_EQ(form.file_prefix, "other-org");
}

TEST(AbsolutePaths, WindowsRules) {
    // A path needs a drive letter, colon and separator, or a server and a share; both slashes
    // count as separators. "C:Keys" depends on the current folder of drive C and "\\Keys" on the
    // current drive, so neither is absolute. These rules work on text alone, so the test runs on
    // every platform.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\Keys", true},
        {"c:/Keys", true},
        {"C:\\", true},
        {"\\\\server\\share\\keys", true},
        {"//server/share", true},
        {"\\\\?\\C:\\Keys", true},
        {"\\\\.\\PhysicalDrive0", true},
        {"C:Keys", false},
        {"C:", false},
        {"\\Keys", false},
        {"/Keys", false},
        {"Keys", false},
        {"1:\\Keys", false},
        {"\\\\server", false},
        {"\\\\server\\", false},
        {"\\\\", false},
        {"", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(is_absolute_windows_path(path), expected) << path;
    }
}

#ifndef _WIN32
TEST(AbsolutePaths, PosixOutputFolder) {
    EXPECT_TRUE(is_absolute_output_dir("/home/user"));
    // The tilde is expanded by a shell, not by the file system, so "~/keys" is just a relative
    // path here.
    EXPECT_FALSE(is_absolute_output_dir("home/user"));
    EXPECT_FALSE(is_absolute_output_dir("C:\\Keys"));
    EXPECT_FALSE(is_absolute_output_dir("~/keys"));
}

// A double quote is a legal file-name character here, so a quoted folder names a folder whose
// name starts with one, relative to the working folder.
TEST(AbsolutePaths, PosixOutputFolderKeepsItsQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"\"/home/user/keys\"", "\"/home/user/keys\""},
        {"  \"/home/user/keys\" ", "\"/home/user/keys\""},
        {"\"\"", "\"\""},
    };
    for (const auto& [folder, path] : cases) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(platform::path_field_text(folder), path);
        // Unlike path_field_text, which trims the blanks around the quoted folder in the second
        // case, dialog_start_text must hand the text back untouched.
        EXPECT_EQ(platform::dialog_start_text(folder), folder);
        CsrForm form = valid_form();
        form.output_dir = folder;
        // The quick check sees only that the folder is not blank, and even two bare quotes count
        // as text. Validation then refuses it, because the path starts with a quote and not with a
        // slash.
        EXPECT_TRUE(form.can_generate());
        const auto result = form.validate_for_generation();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "Output folder must be an absolute path.");
    }
}
#else
TEST(AbsolutePaths, WindowsOutputFolder) {
    EXPECT_TRUE(is_absolute_output_dir("C:\\Keys"));
    // A leading slash without a drive still depends on the current drive, so what is absolute on
    // POSIX is refused here.
    EXPECT_FALSE(is_absolute_output_dir("/Keys"));
}
#endif

}  // namespace
}  // namespace kavri
