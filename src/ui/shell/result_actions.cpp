#include "ui/shell/result_actions.h"

#include <imgui.h>

#include <filesystem>

#include "logic/csr/generation.h"
#include "logic/platform/files.h"
#include "logic/platform/paths.h"
#include "ui/platform/desktop.h"
#include "ui/shell/app.h"
#include "ui/shell/blocking_action.h"
#include "ui/shell/widgets.h"

namespace kavri {
namespace {

// The file a card reports: the request file, or the keystore.
const std::filesystem::path* card_file(const KavriCsrApp& app, ResultCard card) {
    if (card == ResultCard::Request) {
        return app.last_generation ? &app.last_generation->csr_path : nullptr;
    }
    return app.keystore_result ? &app.keystore_result->keystore_path : nullptr;
}

void set_note(KavriCsrApp& app, ResultCard card, ResultAction action, std::string text,
              bool failed) {
    app.shell.result_action_note = ResultActionNote{card, action, std::move(text), failed};
}

void copy_to_clipboard(KavriCsrApp& app, ResultCard card, ResultAction action,
                       const std::string& text) {
    const auto& copy_text = platform::desktop().copy_text;
    const bool copied = copy_text && static_cast<bool>(copy_text(text));
    set_note(app, card, action, copied ? kCopiedNote : kClipboardFailedNote, !copied);
}

}  // namespace

void copy_request(KavriCsrApp& app) {
    if (!app.last_generation) return;
    const GenerationResult& generated = *app.last_generation;
    // The clipboard gets the request of this run, and only while the file the user will send
    // still holds exactly it: a file replaced since (in a folder others can write to, say) is
    // not what was generated, and is neither copied nor silently passed over.
    const auto file = platform::read_whole_file(generated.csr_path, generated.request_pem.size());
    if (!file || file->view() != generated.request_pem) {
        set_note(app, ResultCard::Request, ResultAction::CopyRequest,
                 "Could not read " + platform::display_path(generated.csr_path), true);
        return;
    }
    copy_to_clipboard(app, ResultCard::Request, ResultAction::CopyRequest, generated.request_pem);
}

void open_result_folder(KavriCsrApp& app, ResultCard card) {
    const std::filesystem::path* file = card_file(app, card);
    if (file == nullptr) return;
    const auto& show_in_folder = platform::desktop().show_in_folder;
    bool shown = false;
    if (show_in_folder) {
        // The file manager may take a moment to answer over D-Bus.
        const BlockingAction busy(BlockingKind::Work);
        shown = static_cast<bool>(show_in_folder(*file));
    }
    if (shown) {
        // The file manager opening is the confirmation.
        app.shell.result_action_note.reset();
        return;
    }
    set_note(app, card, ResultAction::OpenFolder, kOpenFolderFailedNote, true);
}

void copy_result_path(KavriCsrApp& app, ResultCard card) {
    const std::filesystem::path* file = card_file(app, card);
    if (file == nullptr) return;
    copy_to_clipboard(app, card, ResultAction::CopyPath, platform::display_path(*file));
}

void forget_result_action_note_on_click(KavriCsrApp& app) {
    if (!app.shell.result_action_note) return;
    for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) {
        if (ImGui::IsMouseClicked(button)) {
            app.shell.result_action_note.reset();
            return;
        }
    }
}

void render_result_actions(KavriCsrApp& app, ResultCard card) {
    add_space(6.0f);
    if (card == ResultCard::Request) {
        if (button("Copy request")) copy_request(app);
        ImGui::SameLine();
    }
    if (button("Open folder")) open_result_folder(app, card);
    ImGui::SameLine();
    if (button("Copy path")) copy_result_path(app, card);
    // After the last button, so that a note never moves a button under the pointer.
    const auto& note = app.shell.result_action_note;
    if (note && note->card == card && !note->text.empty()) {
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        text_in(note->text.c_str(),
                note->failed ? kErrorRed : ImGui::GetStyleColorVec4(ImGuiCol_Text), fonts().body);
    }
}

}  // namespace kavri
