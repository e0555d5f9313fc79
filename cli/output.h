// Where the formatted text goes: standard output, or a file that is written
// unnamed beside its final place and given its name only when the run
// completes, so a failed or killed run never destroys the file from an
// earlier one and leaves nothing behind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system.h"
#include "visible.h"

namespace orvalt::cli {

class Output {
  public:
    Output(Output &&other) noexcept;
    Output &operator=(Output &&) = delete;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~Output();

    enum class Mode {
        // -o: FILE may be new; a device or pipe is written directly. Not
        // flushed to disk: the output of a run can be made again, and
        // waiting for the disk would cost more than the formatting.
        kCreate,
        // -i: FILE must be a regular file; its owner is kept too. Flushed to
        // disk before it takes the name, as it replaces the user's own text.
        kReplace,
    };

    // `path` empty or "-" is standard output. On failure returns nothing and
    // sets `error` to a message naming the file and the reason. `names`
    // learns of every temporary name on disk.
    static std::optional<Output> open(const std::string &path, Mode mode,
                                      system::TemporaryNames &names, std::string &error);

    bool write(std::string_view data, std::string &error);
    bool isStandardOutput() const { return fd_ == system::kStdout && !owned_; }

    // From now on, what is written is shown as visible() shows it, CR LF
    // being a line end: for standard output on a terminal, where a
    // statement's own control bytes would act on the terminal.
    void showVisibly();

    // Puts the file in its place (flushed to disk first with kReplace).
    // With kReplace, fails when the file replaced changed since open().
    bool commit(std::string &error);
    // kReplace: the file as it was when it began to be read, for commit to
    // compare with (open's own look comes later when the text is held).
    void readAs(const system::FileInfo &st) { original_ = st; }

  private:
    explicit Output(system::TemporaryNames &names) : names_(&names) {}
    bool fail(const std::string &what, int err, std::string &error) const;

    system::TemporaryNames *names_;
    int fd_ = -1;
    bool owned_ = false;
    bool unnamed_ = false;  // created without a name: linked at commit
    bool durable_ = false;  // flushed to disk before it takes the name
    std::string name_;      // for messages
    std::string path_;      // final place, when replacing
    std::string temp_;      // named temporary file beside it (no unnamed files)
    // kReplace: the file as it was before it was read.
    std::optional<system::FileInfo> original_;
    std::optional<VisibleStream> shown_;
};

}  // namespace orvalt::cli
