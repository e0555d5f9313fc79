/*
 * Cuts standard input into message bodies and sends bodies out with their header in front. Reading
 * takes header lines from buffer_, which fill() tops up, then takes the body from what is left
 * there and, through readInto(), from the descriptor itself. buffer_ and start_ carry over from
 * one message to the next without a lock, so reads must come from one thread at a time; writing
 * shares nothing with them and has its own mutex.
 */
#include "lsp/transport.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace orvalt::cli::lsp {
namespace {

// Folds only `line`, and only ASCII letters, so `prefix` must be given in lower case.
bool startsWithNoCase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool Transport::fill() {
    // Only the rest of what was read stays: headers and small messages.
    buffer_.erase(0, start_);
    // The unread bytes now begin at 0, so a position or view into buffer_ taken before this call
    // no longer holds; read() searches again after it.
    start_ = 0;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(0, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

std::optional<std::string> Transport::read() {
    std::optional<std::size_t> length;
    for (;;) {
        std::size_t eol = buffer_.find("\r\n", start_);
        if (eol == std::string::npos) {
            if (buffer_.size() - start_ > 8192) return std::nullopt;  // no header is that long
            if (!fill()) return std::nullopt;
            continue;
        }
        std::string_view line(buffer_.data() + start_, eol - start_);
        start_ = eol + 2;
        if (line.empty()) {
            if (!length) return std::nullopt;
            break;
        }
        if (startsWithNoCase(line, "content-length:")) {
            std::string_view value = line.substr(15);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            std::size_t n = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            // The digits must fill the whole value: an empty one, "12x" or "12 " ends the reading.
            if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
            length = n;
        }
    }
    // The body goes into a string of its own, what the buffer has of it
    // first, the rest read straight into it: a text of megabytes is read
    // once and copied nowhere.
    std::string body;
    body.reserve(*length + kPadding);
    // With 300 bytes buffered and a length of 200, 200 are taken and the other 100 stay as the
    // start of the next message.
    const std::size_t buffered = std::min(buffer_.size() - start_, *length);
    body.assign(buffer_, start_, buffered);
    start_ += buffered;
    if (buffered < *length) {
        body.resize(*length);
        if (!readInto(body.data() + buffered, *length - buffered)) return std::nullopt;
    }
    return body;
}

bool Transport::readInto(char *to, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::read(0, to, length);
        if (n < 0 && errno == EINTR) continue;
        // An input that ends inside a body fails too, so read() never returns a partial one.
        if (n <= 0) return false;
        to += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

bool Transport::write(std::span<const std::string_view> body) {
    std::size_t size = 0;
    for (std::string_view part : body) size += part.size();
    char header[48] = "Content-Length: ";
    char *end = std::to_chars(header + 16, header + sizeof header - 4, size).ptr;
    end = std::copy_n("\r\n\r\n", 4, end);
    std::vector<iovec> parts;
    parts.reserve(body.size() + 1);
    parts.push_back({header, static_cast<std::size_t>(end - header)});
    // An empty part left last would make writev return 0, which the loop below takes for failure.
    for (std::string_view part : body)
        if (!part.empty()) parts.push_back({const_cast<char *>(part.data()), part.size()});
    // Held until the last byte, as another thread's message could otherwise land between two
    // partial writes.
    std::lock_guard lock(writing_);
    for (iovec *p = parts.data(), *last = p + parts.size(); p < last;) {
        const ssize_t n = ::writev(1, p, static_cast<int>(last - p));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A pipe may take less than the whole: on from where it stopped.
        for (auto left = static_cast<std::size_t>(n); left > 0;) {
            // With parts of 30 and 100 bytes and 50 written, the first is passed and the second
            // goes on 20 bytes in, with 80 left.
            const std::size_t taken = std::min(left, p->iov_len);
            p->iov_base = static_cast<char *>(p->iov_base) + taken;
            p->iov_len -= taken;
            left -= taken;
            if (p->iov_len == 0) ++p;
        }
    }
    return true;
}

}  // namespace orvalt::cli::lsp
