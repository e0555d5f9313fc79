#include "pipeline.h"

#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "batch_formatter.h"
#include "input.h"
#include "orvalt/format.h"
#include "reader.h"
#include "worker_pool.h"
#include "writer.h"

#if defined(ORVALT_HAVE_TBB)
#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <optional>
#endif

namespace orvalt::cli {

namespace {

#if defined(ORVALT_HAVE_TBB)
// The same run as oneTBB's parallel_pipeline: the reader's steps in a first
// stage in order, the batches formatted in parallel, written in order by
// the last stage.
RunResult run_with(const Options &options, std::span<const std::string> inputs, Output *out,
                   FileOutputs *files, Progress &progress) {
    RunResult result;
    std::vector<std::string> names;
    names.reserve(inputs.size());
    for (const std::string &path : inputs) names.push_back(display_name(path));

    const auto jobs = static_cast<std::size_t>(options.jobs);
    const std::size_t tokens = 2 * jobs + 2;
    // The reader holds a batch or two of its own beside those in flight.
    Queue queue(tokens + 4, kBatchSize, true);
    OrderedWriter writer = files != nullptr ? OrderedWriter(names, *files, progress)
                                            : OrderedWriter(names, out, progress);
    Reader reader(options, queue, progress);
    oneapi::tbb::task_group_context context;
    std::mutex failure_mutex;
    auto stop = [&] {
        queue.cancel();
        context.cancel_group_execution();
    };
    auto guarded = [&](auto body) {
        try {
            return body();
        } catch (const std::bad_alloc &) {
            std::lock_guard lock(failure_mutex);
            if (result.failure.empty()) result.failure = "formatting stopped: not enough memory";
        } catch (const std::exception &e) {
            std::lock_guard lock(failure_mutex);
            if (result.failure.empty())
                result.failure = std::string("formatting stopped: ") + e.what();
        }
        stop();
        return decltype(body())();
    };

    std::size_t file = 0;
    std::optional<InputFile> in;
    bool reading = true;
    auto next = [&]() -> Batch * {
        for (;;) {
            if (Batch *b = queue.ready()) return b;
            if (!reading) return nullptr;
            if (!in) {
                if (file == inputs.size()) {
                    reading = false;
                    continue;
                }
                in = InputFile::open(inputs[file], result.read_error);
                if (!in) {
                    result.unread = file;
                    reading = false;
                    continue;
                }
                reader.begin(*in, file);
            }
            switch (reader.step(result.read_error)) {
                case Reader::Read::kMore:
                    break;
                case Reader::Read::kDone:
                    in.reset();
                    ++file;
                    break;
                case Reader::Read::kStopped:
                    result.unread = file;
                    reading = false;
                    break;
            }
        }
    };

    oneapi::tbb::enumerable_thread_specific<BatchFormatter> formatters(options, std::ref(queue),
                                                                       std::ref(writer));
    const int threads = static_cast<int>(jobs) + 1;
    oneapi::tbb::global_control parallelism(
        oneapi::tbb::global_control::max_allowed_parallelism,
        static_cast<std::size_t>(std::max(threads, oneapi::tbb::info::default_concurrency())));
    oneapi::tbb::task_arena arena(threads);
    arena.execute([&] {
        oneapi::tbb::parallel_pipeline(
            tokens,
            oneapi::tbb::make_filter<void, Batch *>(oneapi::tbb::filter_mode::serial_in_order,
                                                    [&](oneapi::tbb::flow_control &fc) -> Batch * {
                                                        Batch *b = guarded([&] { return next(); });
                                                        if (b == nullptr) fc.stop();
                                                        return b;
                                                    }) &
                oneapi::tbb::make_filter<Batch *, Batch *>(
                    oneapi::tbb::filter_mode::parallel,
                    [&](Batch *b) {
                        if (!guarded([&] { return formatters.local().process(*b); })) stop();
                        return b;
                    }) &
                oneapi::tbb::make_filter<Batch *, void>(oneapi::tbb::filter_mode::serial_in_order,
                                                        [&](Batch *b) {
                                                            const bool ok = guarded(
                                                                [&] { return writer.take(*b); });
                                                            queue.release(b);
                                                            if (!ok) stop();
                                                        }),
            context);
    });

    // A run that read every input to its end has completed the last one.
    if (result.read_error.empty() && result.failure.empty()) writer.finish_last();
    result.tally = writer.tally();
    result.write_error = writer.write_error();
    return result;
}
#else
RunResult run_with(const Options &options, std::span<const std::string> inputs, Output *out,
                   FileOutputs *files, Progress &progress) {
    RunResult result;
    std::vector<std::string> names;
    names.reserve(inputs.size());
    for (const std::string &path : inputs) names.push_back(display_name(path));

    const auto jobs = static_cast<std::size_t>(options.jobs);
    Queue queue(2 * jobs + 2, kBatchSize);
    OrderedWriter writer = files != nullptr ? OrderedWriter(names, *files, progress)
                                            : OrderedWriter(names, out, progress);

    std::mutex failure_mutex;
    auto fail = [&](const char *what) {
        std::lock_guard lock(failure_mutex);
        if (result.failure.empty()) result.failure = std::string("formatting stopped: ") + what;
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

    // The pool's threads serve every run of the process, so that a run of
    // many files does not start its threads once a file.
    WorkerPool &pool = WorkerPool::shared();
    try {
        std::vector<std::function<void()> > tasks;
        tasks.reserve(jobs + 1);
        tasks.emplace_back(guarded([&] { writer.run(queue); }));
        for (std::size_t i = 0; i < jobs; ++i) {
            tasks.emplace_back(guarded([&] {
                BatchFormatter formatter(options, queue, writer);
                while (Batch *b = queue.take()) {
                    if (!formatter.process(*b)) {
                        queue.cancel();
                        return;
                    }
                    queue.formatted(b);
                }
            }));
        }
        pool.start(std::move(tasks));
    } catch (const std::system_error &e) {
        queue.cancel();  // lets the threads already started end
        pool.wait();
        throw std::runtime_error("cannot start " + std::to_string(jobs) +
                                 " formatting threads: " + e.code().message());
    } catch (...) {
        queue.cancel();
        pool.wait();
        throw;
    }

    guarded([&] {
        Reader reader(options, queue, progress);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            std::optional<InputFile> in = InputFile::open(inputs[i], result.read_error);
            if (!in || !reader.file(*in, i, result.read_error)) {
                result.unread = i;
                break;
            }
        }
        queue.close();
    })();
    pool.wait();

    // A run that read every input to its end has completed the last one.
    if (result.read_error.empty() && result.failure.empty()) writer.finish_last();
    result.tally = writer.tally();
    result.write_error = writer.write_error();
    return result;
}
#endif

}  // namespace

RunResult run(const Options &options, std::span<const std::string> inputs, Output *out,
              Progress &progress) {
    return run_with(options, inputs, out, nullptr, progress);
}

RunResult run(const Options &options, std::span<const std::string> inputs, FileOutputs &files,
              Progress &progress) {
    return run_with(options, inputs, nullptr, &files, progress);
}

}  // namespace orvalt::cli
