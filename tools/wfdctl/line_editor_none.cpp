// No line editing in this build: LineReader reads the lines as they are.
#include "line_editor.h"

namespace wfdctl {

std::unique_ptr<LineEditor> OpenLineEditor(const std::string&, const CompletionWords&) { return nullptr; }

}  // namespace wfdctl
