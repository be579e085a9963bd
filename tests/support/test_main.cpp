#include <gtest/gtest.h>
#include <openssl/err.h>

#include "temp_dir.h"

namespace {

// No test may read or write the real user's settings or documents: the whole run gets a private
// home folder, and tests that care make their own on top of it.
class PrivateHomeEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        dir_ = std::make_unique<kavri::testing::TempDir>();
        home_ = std::make_unique<kavri::testing::ScopedEnv>("HOME", dir_->path().string());
        profile_ = std::make_unique<kavri::testing::ScopedEnv>("USERPROFILE", std::nullopt);
        appdata_ = std::make_unique<kavri::testing::ScopedEnv>("APPDATA", std::nullopt);
    }
    void TearDown() override {
        appdata_.reset();
        profile_.reset();
        home_.reset();
        dir_.reset();
    }

  private:
    std::unique_ptr<kavri::testing::TempDir> dir_;
    std::unique_ptr<kavri::testing::ScopedEnv> home_, profile_, appdata_;
};

// Every action must leave the OpenSSL error queue empty, success or failure.
class OpenSslQueueListener : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (ERR_peek_error() != 0) {
            ERR_clear_error();
            ADD_FAILURE() << info.name() << " left errors in the OpenSSL error queue";
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new PrivateHomeEnvironment);
    ::testing::UnitTest::GetInstance()->listeners().Append(new OpenSslQueueListener);
    return RUN_ALL_TESTS();
}
