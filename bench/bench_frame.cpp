// One headless frame of each page, after the terms are accepted: widget submission, layout,
// draw-list building and the glyphs moved onto whole pixels, without a GPU.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdint>
#include <functional>

#include "test_pki.h"
#include "ui/fonts/fonts.h"
#include "ui/fonts/glyph_snap.h"
#include "ui/shell/accessibility.h"
#include "ui/shell/app.h"
#include "ui/shell/style.h"

namespace {

class HeadlessContext {
  public:
    HeadlessContext() {
        context_ = kavri::create_ui_context();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(900.0f, 880.0f);
        io.DeltaTime = 1.0f / 60.0f;
        for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    }
    ~HeadlessContext() { ImGui::DestroyContext(context_); }
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

  private:
    ImGuiContext* context_ = nullptr;
};

// With `tree`, the frame also keeps and publishes its accessibility tree, as the program does
// (without it the widgets still describe themselves, but nothing is kept).
void frame(kavri::KavriCsrApp& app, bool tree = false) {
    // No renderer: glyphs on demand, a placeholder texture.
    if (kavri::prepare_fonts(app)) kavri::release_atlas_pixels(*ImGui::GetIO().Fonts);
    if (tree) kavri::a11y::accessibility().begin_frame(ImGui::GetIO(), true);
    ImGui::NewFrame();
    app.update();
    ImGui::Render();
    kavri::snap_glyphs_to_pixels(*ImGui::GetDrawData(), *ImGui::GetIO().Fonts);
    if (tree) kavri::a11y::accessibility().publish();
}

void run_page(benchmark::State& state, kavri::AppMode mode,
              const std::function<void(kavri::KavriCsrApp&)>& fill = {}, bool tree = false) {
    HeadlessContext context;
    kavri::KavriCsrApp app = kavri::KavriCsrApp::new_app();
    app.terms_accepted = true;
    app.mode = mode;
    if (fill) fill(app);
    // Let windows, scroll bars and layout settle before measuring.
    for (int i = 0; i < 5; ++i) frame(app, tree);
    for (auto _ : state) {
        frame(app, tree);
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
    }
}

void BM_CsrPageFrame(benchmark::State& state) {
    run_page(state, kavri::AppMode::GenerateCsr);
}
void BM_KeystorePageFrame(benchmark::State& state) {
    run_page(state, kavri::AppMode::CreateKeystore);
}
// The same frames with the accessibility tree kept, compared with the last one and published.
void BM_KeystorePageFrameWithTree(benchmark::State& state) {
    run_page(state, kavri::AppMode::CreateKeystore, {}, true);
}
void BM_CsrPageFrameWithTree(benchmark::State& state) {
    run_page(state, kavri::AppMode::GenerateCsr, {}, true);
}
// With a signed certificate and its two CA certificates pasted, every frame reads all three for
// their summary lines and checks the chain.
void BM_KeystorePageFrameWithCertificates(benchmark::State& state) {
    const auto key = kavri::testing::make_rsa_key();
    run_page(state, kavri::AppMode::CreateKeystore, [&](kavri::KavriCsrApp& app) {
        app.signed_certificate_pem = kavri::testing::test_pki().issue_leaf(key.get());
        app.ca_certificates_pem = kavri::testing::test_pki().ca_pem();
    });
}
void BM_TermsFrame(benchmark::State& state) {
    HeadlessContext context;
    kavri::KavriCsrApp app = kavri::KavriCsrApp::new_app();
    for (int i = 0; i < 5; ++i) frame(app);
    for (auto _ : state) frame(app);
}

BENCHMARK(BM_TermsFrame);
BENCHMARK(BM_CsrPageFrame);
BENCHMARK(BM_KeystorePageFrame);
BENCHMARK(BM_KeystorePageFrameWithTree);
BENCHMARK(BM_CsrPageFrameWithTree);
BENCHMARK(BM_KeystorePageFrameWithCertificates);

}  // namespace

BENCHMARK_MAIN();
