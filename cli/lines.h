// An input read as lines, a chunk at a time: the reading that the log
// readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "buffer.h"
#include "input.h"
#include "progress.h"

namespace orvalt::cli {

// Bytes that may be read after each line that eachLine passes (what they
// hold does not matter): the room a JSON parser reads ahead into, given
// without copying the line.
inline constexpr std::size_t kLinePadding = 64;

// Calls line(text, cut) for each line of `in` (ended by LF, which is not
// part of it; a CR before it is), kept up to `maxLine` bytes: `cut` says that
// the rest of a longer line was dropped; kLinePadding bytes after it may be
// read. After each chunk of `chunkSize` bytes, chunk() may write what it
// gathered; its false stops the reading. False when the input cannot be
// read (`error`) or chunk() stopped it.
template <class Line, class Chunk>
bool eachLine(InputFile &in, Progress &progress, std::size_t chunkSize, std::size_t maxLine,
              std::string &error, Line line, Chunk chunk) {
    Buffer held;       // the start of a line that the last read cut
    bool cut = false;  // the line grew past maxLine; the rest is dropped
    auto hold = [&](std::string_view piece) {
        if (cut) return;
        const std::size_t room = maxLine - held.size();
        held.append(piece.substr(0, room));
        cut = piece.size() > room;
    };
    auto heldLine = [&] {
        held.tail(kLinePadding);
        return held.view();
    };
    const auto buffer = std::make_unique_for_overwrite<char[]>(chunkSize + kLinePadding);
    for (;;) {
        const std::ptrdiff_t n = in.read(buffer.get(), chunkSize, error);
        if (n < 0) return false;
        if (n == 0) break;
        progress.addRead(static_cast<std::uint64_t>(n));
        std::string_view data(buffer.get(), static_cast<std::size_t>(n));
        while (!data.empty()) {
            const auto lf = data.find('\n');
            if (lf == std::string_view::npos) {
                hold(data);
                break;
            }
            if (held.empty() && !cut) {
                line(data.substr(0, lf), false);
            } else {
                hold(data.substr(0, lf));
                line(heldLine(), cut);
                held.clear();
                cut = false;
            }
            data.remove_prefix(lf + 1);
        }
        if (!chunk()) return false;
    }
    if (!held.empty() || cut) line(heldLine(), cut);
    return true;
}

}  // namespace orvalt::cli
