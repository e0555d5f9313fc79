#include "pipeline.h"

#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "buffer.h"
#include "input.h"
#include "orvalt/format.h"

namespace orvalt::cli {

namespace {

// A batch is read as about kBatchSize bytes of whole lines. A line that
// grows to kLongLine bytes without ending is far longer than any capacity;
// it is refused and passed through in pieces instead of being held whole.
constexpr std::size_t kReadSize = 256 * 1024;
constexpr std::size_t kBatchSize = 512 * 1024;
constexpr std::size_t kLongLine = 512 * 1024;
static_assert(kLongLine > static_cast<std::size_t>(orvalt::kMaxCapacity) + 2);

// Working storage of one library call; reused from call to call.
constexpr std::size_t kArenaSize = 1024 * 1024;

constexpr std::string_view kNulReport =
    "A NUL byte ends the statement; the text after it was ignored.\r\n";

enum class Kind {
    kLines,     // whole lines, each a statement (the last may lack its LF at the end)
    kWhole,     // one whole input, one statement
    kLongHead,  // the start of a statement too long to hold: refused, passed through
    kRaw,       // more of that statement, passed through
};

struct Note {
    std::uint64_t line;  // line ends in the batch before the statement
    std::string text;    // sentences, each followed by CR LF
};

struct Batch {
    // Filled by the reader.
    std::uint64_t seq = 0;
    std::size_t file = 0;
    Kind kind = Kind::kLines;
    bool ends = false;     // kLongHead, kRaw: the statement ends in this batch
    bool nul = false;      // kRaw: it was ended by a NUL byte
    bool has_nul = false;  // kLines, kWhole: a NUL byte is somewhere in the input
    std::uint64_t lines = 0;
    Buffer input;

    // Filled by the worker.
    Buffer output;
    std::vector<Note> notes;
    std::uint64_t statements = 0;
    std::uint64_t incomplete = 0;

    void reset(std::size_t file_index) {
        file = file_index;
        kind = Kind::kLines;
        ends = nul = has_nul = false;
        lines = statements = incomplete = 0;
        input.clear();
        output.clear();
        notes.clear();
    }
};

// Hands batches from the reader to the workers and, in order, to the writer.
class Queue {
  public:
    explicit Queue(std::size_t size) : ring_(size, nullptr) {
        pool_.reserve(size);
        for (std::size_t i = 0; i < size; ++i) {
            pool_.push_back(std::make_unique<Batch>());
            free_.push_back(pool_.back().get());
        }
    }

    // A free batch, or null once the run is cancelled.
    Batch *acquire(std::size_t file) {
        std::unique_lock lock(mutex_);
        free_cv_.wait(lock, [&] { return !free_.empty() || cancelled_; });
        if (cancelled_) return nullptr;
        Batch *b = free_.back();
        free_.pop_back();
        lock.unlock();
        b->reset(file);
        return b;
    }

    void submit(Batch *b) {
        std::lock_guard lock(mutex_);
        b->seq = next_seq_++;
        work_.push_back(b);
        work_cv_.notify_one();
    }

    // The next batch to format, or null when there is none left.
    Batch *take() {
        std::unique_lock lock(mutex_);
        work_cv_.wait(lock, [&] { return work_head_ < work_.size() || closed_ || cancelled_; });
        if (cancelled_ || work_head_ == work_.size()) return nullptr;
        Batch *b = work_[work_head_++];
        if (work_head_ == work_.size()) {
            work_.clear();
            work_head_ = 0;
        }
        return b;
    }

    void formatted(Batch *b) {
        std::lock_guard lock(mutex_);
        ring_[b->seq % ring_.size()] = b;
        if (b->seq == write_next_) done_cv_.notify_one();
    }

    // The next batch in input order, or null at the end of the run.
    Batch *next() {
        std::unique_lock lock(mutex_);
        auto ready = [&] {
            Batch *b = ring_[write_next_ % ring_.size()];
            return b != nullptr && b->seq == write_next_;
        };
        done_cv_.wait(
            lock, [&] { return ready() || cancelled_ || (closed_ && write_next_ == next_seq_); });
        if (cancelled_ || !ready()) return nullptr;
        Batch *b = std::exchange(ring_[write_next_ % ring_.size()], nullptr);
        ++write_next_;
        return b;
    }

    void release(Batch *b) {
        std::lock_guard lock(mutex_);
        free_.push_back(b);
        free_cv_.notify_one();
    }

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        work_cv_.notify_all();
        done_cv_.notify_all();
    }

    void cancel() {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        free_cv_.notify_all();
        work_cv_.notify_all();
        done_cv_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable free_cv_, work_cv_, done_cv_;
    std::vector<std::unique_ptr<Batch>> pool_;
    std::vector<Batch *> free_;
    std::vector<Batch *> work_;
    std::size_t work_head_ = 0;
    // At most ring_.size() batches exist, so the ones in flight have
    // distinct sequence numbers modulo that size.
    std::vector<Batch *> ring_;
    std::uint64_t next_seq_ = 0;
    std::uint64_t write_next_ = 0;
    bool closed_ = false;
    bool cancelled_ = false;
};

// Formats batches: one per worker thread, with its own working storage.
class Formatter {
  public:
    explicit Formatter(const RunConfig &config)
        : config_(config),
          arena_buffer_(std::make_unique<std::byte[]>(kArenaSize)),
          arena_(arena_buffer_.get(), kArenaSize),
          terminator_(config.crlf ? "\r\n\r\n" : "\n\n") {}

    void process(Batch &b) {
        switch (b.kind) {
            case Kind::kLines:
                lines(b);
                break;
            case Kind::kWhole:
                statement(b, b.input, 0);
                break;
            case Kind::kLongHead:
                long_head(b);
                break;
            case Kind::kRaw:
                raw(b);
                break;
        }
    }

  private:
    void lines(Batch &b) {
        const char *p = b.input.data();
        const char *end = p + b.input.size();
        std::uint64_t line = 0;
        while (p < end) {
            auto *lf =
                static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            const char *stop = lf != nullptr ? lf : end;
            // CR LF line ends of a Windows log: the CR is not part of the statement.
            if (lf != nullptr && stop > p && stop[-1] == '\r') --stop;
            if (stop > p)
                statement(b, std::string_view(p, static_cast<std::size_t>(stop - p)), line);
            if (lf == nullptr) break;
            ++line;
            p = lf + 1;
        }
        b.lines = line;
    }

    void statement(Batch &b, std::string_view text, std::uint64_t line) {
        bool nul = false;
        const void *z = b.has_nul ? std::memchr(text.data(), '\0', text.size()) : nullptr;
        if (z != nullptr) {
            // The C interface sees the statement end here; so do we.
            text = text.substr(
                0, static_cast<std::size_t>(static_cast<const char *>(z) - text.data()));
            nul = true;
            note(b, line, kNulReport);
        }
        orvalt::Result r = orvalt::format(text, config_.capacity, &arena_);
        arena_.release();
        if (r.code == orvalt::kRefused) {
            b.output.append(r.text);  // unchanged, byte for byte
        } else {
            append_line_ends(b.output, r.text);
        }
        b.output.append(terminator_);
        for (const std::string &report : r.reports) note(b, line, report);
        ++b.statements;
        if (r.code != orvalt::kFormatted || nul) ++b.incomplete;
    }

    void long_head(Batch &b) {
        // Only the first capacity + 1 bytes matter to the library: it refuses
        // the statement for its length, with its own report.
        auto head = b.input.view().substr(0, static_cast<std::size_t>(config_.capacity) + 1);
        orvalt::Result r = orvalt::format(head, config_.capacity, &arena_);
        arena_.release();
        for (const std::string &report : r.reports) note(b, 0, report);
        b.output.swap(b.input);
        if (b.ends) b.output.append(terminator_);
        b.statements = 1;
        b.incomplete = 1;
    }

    void raw(Batch &b) {
        if (b.nul) note(b, 0, kNulReport);
        b.output.swap(b.input);
        if (b.ends) b.output.append(terminator_);
    }

    // The library breaks lines with CR LF; Unix tools expect LF.
    void append_line_ends(Buffer &out, std::string_view text) const {
        if (config_.crlf) {
            out.append(text);
            return;
        }
        char *const start = out.tail(text.size());
        char *dst = start;
        const char *p = text.data();
        const char *const end = p + text.size();
        while (p < end) {
            auto n = static_cast<std::size_t>(end - p);
            auto *cr = static_cast<const char *>(std::memchr(p, '\r', n));
            if (cr == nullptr) {
                std::memcpy(dst, p, n);
                dst += n;
                break;
            }
            n = static_cast<std::size_t>(cr - p);
            std::memcpy(dst, p, n);
            dst += n;
            if (cr + 1 == end || cr[1] != '\n') *dst++ = '\r';
            p = cr + 1;
        }
        out.resize(out.size() + static_cast<std::size_t>(dst - start));
    }

    void note(Batch &b, std::uint64_t line, std::string_view text) const {
        if (!config_.quiet) b.notes.push_back({line, std::string(text)});
    }

    const RunConfig &config_;
    std::unique_ptr<std::byte[]> arena_buffer_;
    std::pmr::monotonic_buffer_resource arena_;
    std::string_view terminator_;
};

// Cuts the inputs into batches.
class Reader {
  public:
    Reader(const RunConfig &config, Queue &queue, Progress &progress)
        : config_(config), queue_(queue), progress_(progress) {}

    // False when the run was cancelled or `error` was set.
    bool file(InputFile &in, std::size_t index, std::string &error) {
        index_ = index;
        state_ = State::kNormal;
        cur_ = queue_.acquire(index_);
        if (cur_ == nullptr) return false;
        bool eof = false;
        for (;;) {
            std::size_t size = cur_->input.size();
            std::ptrdiff_t n = in.read(cur_->input.tail(kReadSize), kReadSize, error);
            cur_->input.resize(size + static_cast<std::size_t>(n > 0 ? n : 0));
            if (n < 0) {
                // Keep the lines read so far; the one cut short is dropped.
                if (state_ == State::kNormal && !config_.whole) {
                    auto lf = cur_->input.view().rfind('\n');
                    cur_->input.resize(lf == std::string_view::npos ? 0 : lf + 1);
                    if (!cur_->input.empty()) {
                        cur_->kind = Kind::kLines;
                        hand_on(std::exchange(cur_, nullptr));
                        return false;
                    }
                }
                queue_.release(std::exchange(cur_, nullptr));
                return false;
            }
            progress_.add_read(static_cast<std::uint64_t>(n));
            eof = n == 0;
            // A short read means a pipe or terminal has nothing more for now:
            // format what is there rather than wait for a full batch.
            bool full = static_cast<std::size_t>(n) < kReadSize || cur_->input.size() >= kBatchSize;
            if (!eof && !full) continue;
            if (!(config_.whole ? cut_whole() : cut_lines())) return false;
            if (eof) return finish();
        }
    }

  private:
    enum class State {
        kNormal,  // collecting statements
        kLong,    // passing through a refused statement
        kSkip,    // dropping what follows a NUL byte, up to the line end
    };

    // Looking for NUL bytes here, on the reader's idle time, spares every
    // worker a second pass over its statements.
    void hand_on(Batch *b) {
        b->has_nul = (b->kind == Kind::kLines || b->kind == Kind::kWhole) &&
                     std::memchr(b->input.data(), '\0', b->input.size()) != nullptr;
        queue_.submit(b);
    }

    // Hands the current batch on and starts a new one with `carry` in it.
    bool emit(Kind kind, std::string_view carry = {}) {
        cur_->kind = kind;
        Batch *next = queue_.acquire(index_);
        if (next != nullptr) next->input.assign(carry);
        hand_on(cur_);
        cur_ = next;
        return cur_ != nullptr;
    }

    // The batch from `from` on becomes the start of the next one.
    bool emit_keeping(Kind kind, std::size_t keep_size, std::size_t from) {
        Batch *next = queue_.acquire(index_);
        if (next == nullptr) {
            queue_.release(cur_);
            cur_ = nullptr;
            return false;
        }
        next->input.assign(cur_->input.view().substr(from));
        cur_->input.resize(keep_size);
        cur_->kind = kind;
        hand_on(cur_);
        cur_ = next;
        return true;
    }

    // A CR at the end of a piece may be the first half of a line end.
    std::size_t held_back_cr() const {
        return !cur_->input.empty() && cur_->input.back() == '\r' ? 1 : 0;
    }

    bool cut_lines() {
        for (;;) {
            Buffer &in = cur_->input;
            switch (state_) {
                case State::kNormal: {
                    auto lf = in.view().rfind('\n');
                    if (lf != std::string_view::npos)
                        return emit_keeping(Kind::kLines, lf + 1, lf + 1);
                    if (in.size() < kLongLine) return true;
                    if (auto z = in.view().find('\0'); z != std::string_view::npos) {
                        // The statement ends at the NUL; formatted as usual.
                        in.resize(z + 1);
                        in.append('\n');
                        state_ = State::kSkip;
                        return emit(Kind::kLines);
                    }
                    std::size_t cr = held_back_cr();
                    state_ = State::kLong;
                    if (!emit_keeping(Kind::kLongHead, in.size() - cr, in.size() - cr))
                        return false;
                    continue;
                }
                case State::kLong: {
                    auto lf = in.view().find('\n');
                    auto z = in.view().find('\0');
                    if (z != std::string_view::npos && (lf == std::string_view::npos || z < lf)) {
                        cur_->ends = cur_->nul = true;
                        state_ = lf == std::string_view::npos ? State::kSkip : State::kNormal;
                        std::size_t from = lf == std::string_view::npos ? in.size() : lf + 1;
                        // The line end, found now or later, belongs to this statement.
                        cur_->lines = 1;
                        if (!emit_keeping(Kind::kRaw, z, from)) return false;
                        continue;
                    }
                    if (lf != std::string_view::npos) {
                        std::size_t stop = lf > 0 && in[lf - 1] == '\r' ? lf - 1 : lf;
                        cur_->ends = true;
                        cur_->lines = 1;
                        state_ = State::kNormal;
                        if (!emit_keeping(Kind::kRaw, stop, lf + 1)) return false;
                        continue;
                    }
                    if (in.size() < kBatchSize) return true;
                    std::size_t cr = held_back_cr();
                    return emit_keeping(Kind::kRaw, in.size() - cr, in.size() - cr);
                }
                case State::kSkip: {
                    auto lf = in.view().find('\n');
                    if (lf == std::string_view::npos) {
                        in.clear();
                        return true;
                    }
                    in.erase_front(lf + 1);
                    state_ = State::kNormal;
                    continue;
                }
            }
        }
    }

    bool cut_whole() {
        Buffer &in = cur_->input;
        switch (state_) {
            case State::kNormal:
                if (in.size() < kLongLine) return true;
                if (auto z = in.view().find('\0'); z != std::string_view::npos) {
                    in.resize(z + 1);
                    state_ = State::kSkip;
                    return emit(Kind::kWhole);
                }
                state_ = State::kLong;
                return emit(Kind::kLongHead);
            case State::kLong:
                if (auto z = in.view().find('\0'); z != std::string_view::npos) {
                    in.resize(z);
                    cur_->ends = cur_->nul = true;
                    state_ = State::kSkip;
                    return emit(Kind::kRaw);
                }
                if (in.size() < kBatchSize) return true;
                return emit(Kind::kRaw);
            case State::kSkip:
                in.clear();
                return true;
        }
        return true;
    }

    // At the end of the input: hand on what is left.
    bool finish() {
        switch (state_) {
            case State::kNormal:
                // An empty input is one (empty) statement in whole mode.
                if (config_.whole || !cur_->input.empty()) {
                    cur_->kind = config_.whole ? Kind::kWhole : Kind::kLines;
                    hand_on(cur_);
                } else {
                    queue_.release(cur_);
                }
                break;
            case State::kLong:
                cur_->kind = Kind::kRaw;
                cur_->ends = true;
                hand_on(cur_);
                break;
            case State::kSkip:
                queue_.release(cur_);
                break;
        }
        cur_ = nullptr;
        return true;
    }

    const RunConfig &config_;
    Queue &queue_;
    Progress &progress_;
    std::size_t index_ = 0;
    State state_ = State::kNormal;
    Batch *cur_ = nullptr;
};

// Writes the batches in order; the reports go to standard error with the
// file name and line number of their statement.
void write_batches(Queue &queue, std::span<const std::string> names, Output &out,
                   Progress &progress, RunResult &result) {
    std::size_t file = static_cast<std::size_t>(-1);
    std::uint64_t base = 0;  // lines of the file before this batch
    std::string messages;
    while (Batch *b = queue.next()) {
        if (b->file != file) {
            file = b->file;
            base = 0;
        }
        if (!b->output.empty() && !out.write(b->output.view(), result.write_error)) {
            queue.release(b);
            queue.cancel();
            return;
        }
        if (!b->notes.empty()) {
            messages.clear();
            for (const Note &n : b->notes) {
                std::string prefix = names[file] + ':' + std::to_string(base + n.line + 1) + ": ";
                std::string_view text = n.text;
                while (!text.empty()) {
                    auto crlf = text.find("\r\n");
                    std::string_view sentence = text.substr(0, crlf);
                    messages += prefix;
                    messages += sentence;
                    messages += '\n';
                    text.remove_prefix(crlf == std::string_view::npos ? text.size() : crlf + 2);
                }
            }
            progress.print(messages);
        }
        base += b->lines;
        result.statements += b->statements;
        result.incomplete += b->incomplete;
        progress.add_statements(b->statements);
        queue.release(b);
    }
}

}  // namespace

RunResult run(const RunConfig &config, std::span<const std::string> inputs, Output &out,
              Progress &progress) {
    RunResult result;
    std::vector<std::string> names;
    names.reserve(inputs.size());
    for (const std::string &path : inputs) names.push_back(display_name(path));

    const auto jobs = static_cast<std::size_t>(config.jobs);
    Queue queue(2 * jobs + 2);
    std::mutex error_mutex;
    std::string thread_error;
    auto fail = [&](const char *what) {
        std::lock_guard lock(error_mutex);
        if (thread_error.empty()) thread_error = what;
        queue.cancel();
    };
    auto guarded = [&](auto body) {
        return [&, body] {
            try {
                body();
            } catch (const std::bad_alloc &) {
                fail("not enough memory");
            } catch (const std::exception &e) {
                fail(e.what());
            }
        };
    };

    std::vector<std::jthread> threads;
    try {
        threads.reserve(jobs + 1);
        threads.emplace_back(guarded([&] { write_batches(queue, names, out, progress, result); }));
        for (std::size_t i = 0; i < jobs; ++i) {
            threads.emplace_back(guarded([&] {
                Formatter formatter(config);
                while (Batch *b = queue.take()) {
                    formatter.process(*b);
                    queue.formatted(b);
                }
            }));
        }
    } catch (const std::system_error &e) {
        queue.cancel();  // lets the threads already started end, so they can be joined
        throw std::runtime_error("cannot start " + std::to_string(jobs) +
                                 " formatting threads: " + e.code().message());
    } catch (...) {
        queue.cancel();
        throw;
    }

    guarded([&] {
        Reader reader(config, queue, progress);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            std::optional<InputFile> in = InputFile::open(inputs[i], result.read_error);
            if (!in || !reader.file(*in, i, result.read_error)) break;
        }
        queue.close();
    })();
    threads.clear();  // joins

    if (!thread_error.empty() && result.write_error.empty()) result.read_error = thread_error;
    return result;
}

}  // namespace orvalt::cli
