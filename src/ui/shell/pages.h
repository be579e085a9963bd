#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kavri {

struct KavriCsrApp;
enum class AppMode : std::uint8_t;

// Called with each text of the state that a frame may draw.
using TextVisitor = std::function<void(std::string_view text)>;

// One page of the window, as the menu bar, the central panel and the glyphs on demand know it.
struct Page {
    AppMode mode;
    // The menu bar's entry that shows the page.
    const char* menu_entry;
    // Draws the page inside the central scroll area and runs the actions clicked on it.
    void (*show)(KavriCsrApp& app);
    // Every text of the state that the page may draw (never a password: masked fields show
    // asterisks), so that its glyphs are in the atlas before the frame.
    void (*visit_texts)(const KavriCsrApp& app, const TextVisitor& visit);
};

// The pages in the menu bar's order.
std::span<const Page> pages();

// The page shown in `mode`.
const Page& page_of(AppMode mode);

// Every text of the state that a frame may draw: those of every page (whichever is shown) and of
// the window's own notes.
void for_each_state_text(const KavriCsrApp& app, const TextVisitor& visit);

}  // namespace kavri
