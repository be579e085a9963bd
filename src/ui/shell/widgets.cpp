#include "ui/shell/widgets.h"

#include <imgui_internal.h>

#include <algorithm>

namespace kavri {
namespace {

constexpr float kRowIndent = 12.0f;
constexpr float kLabelCellWidth = 220.0f;
// Hover texts wrap at about 40 characters' width.
constexpr float kHoverWrapEms = 40.0f;
// A field never shrinks below this many font sizes.
constexpr float kMinFieldEms = 3.0f;

// Draws `content` in a frame that starts 12 points right of the current position and ends 12
// points before the right edge of the available width. Widgets inside see the frame's inner width
// as their available width, so wrapped text and full-width fields stay inside the frame. The frame
// is drawn behind the content once the content's height is known, in the same frame.
void framed_row(const ImVec4* fill, const std::optional<ImVec4>& outline, float margin,
                const std::function<void()>& content) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;

    const ImVec2 start = ImGui::GetCursorScreenPos();
    const float available = ImGui::GetContentRegionAvail().x;
    const float indent = pt(kRowIndent);
    margin = pt(margin);
    const float outer_width = std::max(0.0f, available - 2.0f * indent);
    const float inner_width = std::max(0.0f, outer_width - 2.0f * margin);
    const ImVec2 frame_min(start.x + indent, start.y);
    const ImVec2 inner_min(frame_min.x + margin, frame_min.y + margin);

    ImDrawList* draw_list = window->DrawList;
    ImDrawListSplitter splitter;
    splitter.Split(draw_list, 2);
    splitter.SetCurrentChannel(draw_list, 1);

    const float saved_work_max = window->WorkRect.Max.x;
    const float saved_content_max = window->ContentRegionRect.Max.x;
    window->WorkRect.Max.x = inner_min.x + inner_width;
    window->ContentRegionRect.Max.x = inner_min.x + inner_width;

    ImGui::SetCursorScreenPos(inner_min);
    ImGui::BeginGroup();
    content();
    ImGui::EndGroup();
    const float content_bottom = ImGui::GetItemRectMax().y;

    window->WorkRect.Max.x = saved_work_max;
    window->ContentRegionRect.Max.x = saved_content_max;

    const ImVec2 frame_max(frame_min.x + outer_width, content_bottom + margin);
    splitter.SetCurrentChannel(draw_list, 0);
    if (fill != nullptr) draw_list->AddRectFilled(frame_min, frame_max, ImGui::GetColorU32(*fill));
    if (outline)
        draw_list->AddRect(frame_min, frame_max, ImGui::GetColorU32(*outline), 0.0f, 0, pt(1.0f));
    splitter.Merge(draw_list);

    // The whole row takes the frame's height in the page's layout.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(std::max(0.0f, available), frame_max.y - start.y));
}

}  // namespace

void show_card(const char* id, const CardStyle& style, const std::function<void()>& content) {
    ImGui::PushID(id);
    a11y::accessibility().push(a11y::Role::Panel, "", ImGui::GetID("card"));
    framed_row(&style.fill, style.outline, style.inner_margin, content);
    a11y::accessibility().pop();
    ImGui::PopID();
}

void add_space(float points) {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pt(points));
}

LabelResponse add_form_label(const char* text, const char* hover) {
    const ImVec2 cell_min = ImGui::GetCursorScreenPos();
    LabelResponse response;
    ImGui::BeginGroup();
    ImGui::PushFont(fonts().body_bold);
    ImGui::PushStyleColor(ImGuiCol_Text, kBlack);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    // Only the text itself counts, not the empty rest of the cell.
    response.hovered = ImGui::IsItemHovered();
    label_next(text, hover);
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::SetCursorScreenPos(cell_min);
    ImGui::Dummy(ImVec2(pt(kLabelCellWidth), ImGui::GetFrameHeight()));
    ImGui::EndGroup();
    return response;
}

void render_status(const StatusMessage& status) {
    // The node stays while the line is empty, so that a new text is announced as a change.
    a11y::Node node;
    node.id = ImGui::GetID("##status");
    node.role = a11y::Role::StatusBar;
    node.name = status.text;
    node.states = a11y::Enabled;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    node.rect = {at.x, at.y, ImGui::GetContentRegionAvail().x, 0.0f};
    if (status.text.empty()) {
        a11y::accessibility().add(std::move(node));
        return;
    }
    const ImVec4 color = status.kind == StatusKind::Error ? kErrorRed : kSuccessGreen;
    framed_row(nullptr, std::nullopt, 0.0f, [&] {
        ImGui::PushFont(fonts().body);
        ImGui::PushStyleColor(ImGuiCol_Text, color);
        ImGui::TextWrapped("%s", status.text.c_str());
        ImGui::PopStyleColor();
        ImGui::PopFont();
    });
    const ImRect& row = GImGui->LastItemData.Rect;
    node.rect = {row.Min.x, row.Min.y, row.GetWidth(), row.GetHeight()};
    if (row.Overlaps(GImGui->CurrentWindow->ClipRect)) node.states |= a11y::Showing;
    a11y::accessibility().add(std::move(node));
}

void render_validation_rules(std::span<const char* const> lines) {
    ImGui::PushFont(fonts().small);
    ImGui::PushStyleColor(ImGuiCol_Text, kBrandBlue);
    ImGui::TextUnformatted("Validation rules");
    label_text("Validation rules");
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::PushFont(fonts().body);
    for (const char* line : lines) {
        add_space(4.0f);
        ImGui::TextWrapped("%s", line);
        label_text(line);
    }
    ImGui::PopFont();
}

void text_in(const char* text, ImVec4 color, ImFont* font) {
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Text, color);
    ImGui::TextWrapped("%s", text);
    label_text(text);
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

void grid_label(const char* text, const char* hover_text) {
    const LabelResponse label = add_form_label(text, hover_text);
    if (hover_text != nullptr && label.hovered) kavri::hover_text(hover_text);
    ImGui::SameLine(0.0f, pt(kGridColumnGap));
}

float fitted_width(float desired, float trailing) {
    if (trailing > 0.0f) trailing += ImGui::GetStyle().ItemSpacing.x;
    const float room = ImGui::GetContentRegionAvail().x - trailing;
    return std::min(pt(desired), std::max(room, kMinFieldEms * ImGui::GetFontSize()));
}

float button_width(const char* label) {
    return ImGui::CalcTextSize(label, nullptr, true).x + 2.0f * ImGui::GetStyle().FramePadding.x;
}

void trailing_note(const char* text) {
    // Wrapped at the row's end; while the row has room this is one line, as plain text would be.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text);
    label_text(text);
    ImGui::PopTextWrapPos();
}

void hover_text(const char* text) {
    ImGui::BeginTooltip();
    // Narrower still where the main window is: the whole hover text stays on screen.
    const float padding = ImGui::GetStyle().WindowPadding.x;
    const float room = ImGui::GetMainViewport()->Size.x - 4.0f * padding;
    const float width =
        std::max(ImGui::GetFontSize(), std::min(kHoverWrapEms * ImGui::GetFontSize(), room));
    ImGui::PushTextWrapPos(padding + width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void reveal_outcome(float top) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float bottom = ImGui::GetItemRectMax().y;
    const ImRect& view = window->InnerRect;
    const float line = ImGui::GetFrameHeight();
    // The status line itself is in view: leave the page where the user has it.
    if (top >= view.Min.y && std::min(bottom, top + line) <= view.Max.y) return;
    const float shift =
        top < view.Min.y ? top - view.Min.y : std::min(bottom - view.Max.y, top - view.Min.y);
    ImGui::SetScrollY(window, window->Scroll.y + shift);
}

void grid_row_gap() {
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y +
                         pt(kGridRowGap));
}

bool colored_button(const char* label, ImVec4 fill, ImVec4 text, ImFont* font, ImVec2 size,
                    bool enabled) {
    ImGui::PushFont(font);
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::PushStyleColor(ImGuiCol_Border, kBlack);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, pt(1.0f));
    // Disabled without the toolkit's dimming: the caller chooses the disabled fill itself.
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, !enabled);
    bool clicked = ImGui::Button(label, size);
    clicked = button_pressed(label, clicked, enabled, a11y::Role::Button);
    ImGui::PopItemFlag();
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(5);
    ImGui::PopFont();
    return clicked && enabled;
}

}  // namespace kavri
