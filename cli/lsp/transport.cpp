#include "lsp/transport.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace orvalt::cli::lsp {
namespace {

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
    if (start_ > 0 && start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    }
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
            if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
            length = n;
        }
    }
    while (buffer_.size() - start_ < *length) {
        if (start_ > 0) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        buffer_.reserve(*length);
        if (!fill()) return std::nullopt;
    }
    std::string body = buffer_.substr(start_, *length);
    start_ += *length;
    return body;
}

bool Transport::write(const std::string &body) {
    std::lock_guard lock(writing_);
    const std::string message =
        "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const char *p = message.data();
    std::size_t left = message.size();
    while (left > 0) {
        const ssize_t n = ::write(1, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace orvalt::cli::lsp
