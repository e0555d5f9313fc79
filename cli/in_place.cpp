#include "in_place.h"

#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "output.h"
#include "pipeline.h"
#include "writer.h"

namespace orvalt::cli {
namespace {

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// One replacement at a time: the writer hands over the files in order, so
// only the current file has a temporary file on disk.
class InPlaceOutputs final : public FileOutputs {
  public:
    // `readAs`: each input as it was before the run began to read it, so
    // that one that changes while it is formatted (a live log) is left.
    InPlaceOutputs(std::span<const std::string> inputs,
                   std::span<const std::optional<system::FileInfo>> readAs,
                   system::TemporaryNames &names, Progress &progress)
        : inputs_(inputs), readAs_(readAs), names_(names), progress_(progress) {}

    bool write(std::size_t file, std::string_view data) override {
        if (file != current_) {
            finish(current_, true);  // the writer has finished it already
            current_ = file;
            held_.clear();
            holding_ = true;
        }
        if (holding_ && held_.size() + data.size() <= kHold) {
            held_.append(data);
            return true;
        }
        if (holding_) {
            holding_ = false;
            if (!open(file) || !out_->write(held_, message_)) return failed();
            held_.clear();
        }
        if (out_ && !out_->write(data, message_)) return failed();
        return true;
    }

    void finish(std::size_t file, bool whole) override {
        if (file != current_ || file == kNone) return;
        current_ = kNone;
        if (!whole) {
            // A statement that was cut, ended at a NUL or found no memory:
            // the file stays byte for byte as it was.
            progress_.print("orvalt: " + inputs_[file] +
                            ": left as it was: not every statement in it was formatted "
                            "completely\n");
            out_.reset();
            holding_ = false;
            held_.clear();
            return;
        }
        if (holding_) {
            holding_ = false;
            // A file that formatting leaves as it was is not written at all:
            // its time stamps stay, and a formatted tree costs reads only.
            if (same(inputs_[file], held_)) return;
            if (!open(file) || !out_->write(held_, message_)) {
                failed();
                return;
            }
        }
        if (out_ && !out_->commit(message_)) failed();
        out_.reset();
    }

    // The current file is not complete (the run stopped): it stays as it was.
    void abandon() {
        out_.reset();
        current_ = kNone;
        holding_ = false;
    }

    bool ok() const { return ok_; }

  private:
    bool open(std::size_t file) {
        out_.reset();
        std::optional<Output> out =
            Output::open(inputs_[file], Output::Mode::kReplace, names_, message_);
        if (!out) return false;
        if (file < readAs_.size() && readAs_[file]) out->readAs(*readAs_[file]);
        out_.emplace(std::move(*out));
        return true;
    }

    // Reports the failure; the file stays as it was, the others go on.
    bool failed() {
        progress_.print("orvalt: " + message_ + "\n");
        out_.reset();
        ok_ = false;
        return true;
    }

    static bool same(const std::string &path, const std::string &text) {
        std::ifstream in(path, std::ios::binary);
        std::string held(text.size() + 1, '\0');
        in.read(held.data(), static_cast<std::streamsize>(held.size()));
        return in.gcount() == static_cast<std::streamsize>(text.size()) &&
               std::string_view(held).substr(0, text.size()) == text;
    }

    std::span<const std::string> inputs_;
    std::span<const std::optional<system::FileInfo>> readAs_;
    system::TemporaryNames &names_;
    Progress &progress_;
    std::optional<Output> out_;
    std::size_t current_ = kNone;
    // The current file's text while it is short: compared with the file
    // before anything is written.
    static constexpr std::size_t kHold = std::size_t{1} << 20;
    std::string held_;
    bool holding_ = false;
    std::string message_;
    bool ok_ = true;
};

}  // namespace

bool formatInPlace(const Options &options, std::span<const std::string> given,
                   system::TemporaryNames &names, Progress &progress, Tally &tally) {
    bool ok = true;
    // What cannot be replaced is not read either: a pipe would be drained
    // for nothing, or wait for a writer for ever.
    std::vector<std::string> kept;
    for (const std::string &path : given) {
        system::FileInfo st;
        if (system::info(path, st) && !st.regular && !st.directory) {
            progress.print("orvalt: " + path + ": not a regular file; cannot be replaced\n");
            ok = false;
            continue;
        }
        kept.push_back(path);
    }
    std::span<const std::string> inputs = kept;
    // A file that cannot be read ends a run; the files after it get one
    // of their own.
    while (!inputs.empty()) {
        std::vector<std::optional<system::FileInfo>> readAs(inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            system::FileInfo st;
            if (system::info(inputs[i], st)) readAs[i] = st;
        }
        InPlaceOutputs files(inputs, readAs, names, progress);
        RunResult result = run(options, inputs, files, progress);
        tally.add(result.tally);
        ok = ok && files.ok();
        if (!result.failure.empty()) {
            files.abandon();
            progress.print("orvalt: " + result.failure + "\n");
            return false;
        }
        if (result.readError.empty()) {
            // The run finished the last file; its commit may have failed too.
            return ok && files.ok();
        }
        files.abandon();
        progress.print("orvalt: " + result.readError + "\n");
        ok = false;
        inputs = inputs.subspan(result.unread + 1);
    }
    return ok;
}

}  // namespace orvalt::cli
