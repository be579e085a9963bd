#include <gtest/gtest.h>

#include "harness.h"
#include "shell/terms_window.h"
#include "shell/widgets.h"

namespace kavri::testing {
namespace {

TEST(TermsGateTest, FirstFrameShowsOnlyTheTermsWindow) {
    Harness h;
    h.frames(2);
    EXPECT_TRUE(h.visible("I agree"));
    EXPECT_TRUE(h.visible("I decline"));
    EXPECT_TRUE(h.visible("REST API Documentation - Certificates"));
    ASSERT_NE(h.text("Kavri eID Terms"), nullptr);
    EXPECT_EQ(h.text("Kavri eID Terms")->color, Harness::u32(kBrandBlue));
    EXPECT_EQ(h.item("Generate CSR"), nullptr);
    EXPECT_EQ(h.item("Create keystore"), nullptr);
    EXPECT_EQ(h.text("Validation rules"), nullptr);
}

TEST(TermsGateTest, AgreeShowsMenuAndCsrPageFromTheNextFrame) {
    Harness h;
    h.frames(2);
    ASSERT_TRUE(h.click("I agree"));
    EXPECT_TRUE(h.app.terms_accepted);
    h.frame();
    EXPECT_EQ(h.item("I agree"), nullptr);
    EXPECT_TRUE(h.visible("Generate CSR"));
    EXPECT_TRUE(h.visible("Create keystore"));
    EXPECT_EQ(h.app.mode, AppMode::GenerateCsr);
    EXPECT_FALSE(h.close_requested());
}

TEST(TermsGateTest, DeclineRequestsCloseAndLeavesTheFlag) {
    Harness h;
    h.frames(2);
    ASSERT_TRUE(h.click("I decline"));
    EXPECT_TRUE(h.close_requested());
    EXPECT_FALSE(h.app.terms_accepted);
}

TEST(TermsGateTest, LinkOpensTheDocumentationPage) {
    Harness h;
    h.frames(2);
    ASSERT_TRUE(h.click("REST API Documentation - Certificates"));
    ASSERT_EQ(h.opened_urls.size(), 1u);
    EXPECT_EQ(h.opened_urls[0], std::string("https://") + KAVRI_DOCS_HOST +
                                    "/wiki/spaces/DOC/pages/2162826/"
                                    "REST+API+Documentation#RESTAPIDocumentation-Certificates");
    EXPECT_FALSE(h.app.terms_accepted);
}

TEST(MenuBarTest, SwitchingModesKeepsBothPages) {
    Harness h;
    h.accept_terms();
    h.app.csr_status = StatusMessage{"csr page status", StatusKind::Error};
    h.app.keystore_status = StatusMessage{"keystore page status", StatusKind::Success};
    h.frame();
    EXPECT_NE(h.text("csr page status"), nullptr);
    EXPECT_EQ(h.text("keystore page status"), nullptr);

    ASSERT_TRUE(h.click("Create keystore", "top_panel"));
    EXPECT_EQ(h.app.mode, AppMode::CreateKeystore);
    EXPECT_NE(h.text("keystore page status"), nullptr);
    EXPECT_EQ(h.text("csr page status"), nullptr);

    ASSERT_TRUE(h.click("Generate CSR"));
    EXPECT_EQ(h.app.mode, AppMode::GenerateCsr);
    ASSERT_TRUE(h.click("Generate CSR"));
    EXPECT_EQ(h.app.mode, AppMode::GenerateCsr);
    EXPECT_EQ(h.app.csr_status, (StatusMessage{"csr page status", StatusKind::Error}));
    EXPECT_EQ(h.app.keystore_status, (StatusMessage{"keystore page status", StatusKind::Success}));
    EXPECT_NE(h.text("csr page status"), nullptr);
}

}  // namespace
}  // namespace kavri::testing
