// The line editor on libedit (BSD-licensed), through its readline-style
// callback interface, so that the prompt can wait on standard input with
// poll() and show waiting lines (events) above itself meanwhile.
#include "line_editor.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <editline/readline.h>

#include "terminal.h"

namespace wfdctl {

namespace {
class LibeditEditor final : public LineEditor {
public:
    LibeditEditor(const std::string& prompt, const CompletionWords& words) : prompt_(prompt), words_(words) {
        current_ = this;
        rl_readline_name = "wfdctl";
        // Ctrl-C is wfdctl's own: it ends the shell at the prompt.
        rl_catch_signals = 0;
        rl_attempted_completion_function = &LibeditEditor::Complete;
        using_history();
    }
    ~LibeditEditor() override {
        rl_attempted_completion_function = nullptr;
        current_ = nullptr;
    }
    LibeditEditor(const LibeditEditor&) = delete;
    LibeditEditor& operator=(const LibeditEditor&) = delete;

    std::optional<std::string> Next(const PendingLines& pending) override {
        finished_ = false;
        line_.reset();
        rl_callback_handler_install(prompt_.c_str(), &LibeditEditor::OnLine);
        while (!finished_) {
            const std::vector<std::string> lines = pending();
            if (!lines.empty()) {
                // Over the prompt line, then the prompt and what was typed again.
                std::fputs("\r\x1b[K", stdout);
                for (const std::string& line : lines) std::printf("%s\n", line.c_str());
                std::fflush(stdout);
                rl_forced_update_display();
            }
            if (Interrupted()) {
                std::fputc('\n', stdout);
                break;
            }
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 100) > 0) rl_callback_read_char();
        }
        rl_callback_handler_remove();
        if (line_ && !line_->empty()) add_history(line_->c_str());
        return line_;
    }

private:
    // readline's callbacks carry no context: the one editor of the process.
    static inline LibeditEditor* current_ = nullptr;

    static void OnLine(char* text) {
        if (current_ == nullptr) return;
        current_->finished_ = true;
        if (text != nullptr) {
            current_->line_ = text;
            std::free(text);
        }
    }

    // Command names: the first word's from the top, a later word's from the
    // group that the first word names.
    static char** Complete(const char* text, int start, int) {
        rl_attempted_completion_over = 1;  // names only, never file names
        if (current_ == nullptr) return nullptr;
        const std::string before(rl_line_buffer, static_cast<std::size_t>(start));
        const std::size_t wordStart = before.find_first_not_of(' ');
        const std::vector<std::string>* names = &current_->words_.first;
        if (wordStart != std::string::npos) {
            const std::string first = before.substr(wordStart, before.find(' ', wordStart) - wordStart);
            names = nullptr;
            for (const auto& [group, commands] : current_->words_.after) {
                if (group == first) names = &commands;
            }
            if (names == nullptr) return nullptr;
        }
        current_->candidates_ = names;
        return rl_completion_matches(text, &LibeditEditor::Candidate);
    }

    static char* Candidate(const char* text, int state) {
        static std::size_t next = 0;
        if (state == 0) next = 0;
        const std::vector<std::string>& names = *current_->candidates_;
        const std::size_t length = std::strlen(text);
        while (next < names.size()) {
            const std::string& name = names[next++];
            if (name.compare(0, length, text) == 0) return strdup(name.c_str());
        }
        return nullptr;
    }

    std::string prompt_;
    CompletionWords words_;
    const std::vector<std::string>* candidates_ = nullptr;
    bool finished_ = false;
    std::optional<std::string> line_;
};
}  // namespace

std::unique_ptr<LineEditor> OpenLineEditor(const std::string& prompt, const CompletionWords& words) {
    return std::make_unique<LibeditEditor>(prompt, words);
}

}  // namespace wfdctl
