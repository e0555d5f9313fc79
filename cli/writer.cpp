/*
 * Passes each batch's text on, prints its notes with file and line, then adds its tally to the
 * totals. A new file number closes the previous input, so one input's batches must arrive
 * together. A failed write ends run() and cancels the queue.
 */
#include "writer.h"

namespace orvalt::cli {

bool OrderedWriter::emitRaw(std::string_view data) {
    if (files_ != nullptr) return data.empty() || files_->write(file_, data);
    return out_ == nullptr || data.empty() || out_->write(data, writeError_);
}

bool OrderedWriter::emit(Batch &b) {
    if (b.file != file_) {
        // Must precede the resets: it reports the old file_ and whole_.
        finishLast();
        file_ = b.file;
        base_ = 0;
        whole_ = true;
    }
    whole_ = whole_ && b.tally.unfinished() == 0;
    if (!emitRaw(b.output.view())) return false;
    b.output.clear();
    if (!b.notes.empty()) {
        messages_.clear();
        for (const Note &n : b.notes) {
            std::string prefix = names_[file_] + ':' + std::to_string(base_ + n.line + 1) + ": ";
            std::string_view text = n.text;
            while (!text.empty()) {
                auto crlf = text.find("\r\n");
                messages_ += prefix;
                messages_ += text.substr(0, crlf);
                messages_ += '\n';
                // npos + 2 would wrap to 1, hence the separate case.
                text.remove_prefix(crlf == std::string_view::npos ? text.size() : crlf + 2);
            }
        }
        progress_.print(messages_);
        b.notes.clear();
    }
    tally_.add(b.tally);
    progress_.addStatements(b.tally.statements());
    b.tally = {};
    return true;
}

void OrderedWriter::finishLast() {
    // The initial -1 means no batch has come yet.
    if (files_ != nullptr && file_ != static_cast<std::size_t>(-1)) files_->finish(file_, whole_);
}

void OrderedWriter::run(Queue &queue) {
    while (Batch *b = queue.next()) {
        if (!emit(*b)) {
            queue.release(b);
            queue.cancel();
            return;
        }
        // Only after emit(), whose notes count from the lines before this batch.
        base_ += b->lines;
        queue.release(b);
    }
}

}  // namespace orvalt::cli
