// orvalt lsp: a Language Server Protocol server over standard input and
// output that formats SQL documents, whole or the statements a selection
// touches, with the smallest edits.
#pragma once

namespace orvalt::cli::lsp {

// Serves one client until it exits or goes away; the process's exit status.
int serve();

}  // namespace orvalt::cli::lsp
