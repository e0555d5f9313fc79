// Where the formatted text goes: standard output, or a file that is written
// beside its final place and renamed there only when the run completes, so a
// failed run never destroys the file from an earlier one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvalt::cli {

class Output {
  public:
    Output(Output &&other) noexcept;
    Output &operator=(Output &&) = delete;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    // Removes the temporary file unless commit() succeeded.
    ~Output();

    // `path` empty or "-" is standard output. On failure returns nothing and
    // sets `error` to a message naming the file and the system's reason.
    static std::optional<Output> open(const std::string &path, std::string &error);

    bool write(std::string_view data, std::string &error);

    // Flushes the data to disk and puts the file in its place.
    bool commit(std::string &error);

    // The temporary file, empty when there is none.
    const std::string &temporary() const { return temp_; }

  private:
    Output() = default;
    bool fail(const std::string &what, int err, std::string &error) const;

    int fd_ = -1;
    bool owned_ = false;
    std::string name_;  // for messages
    std::string path_;  // final place, when renaming
    std::string temp_;  // temporary file beside it
};

}  // namespace orvalt::cli
