/*
 * Reads inputs on the calling thread while pool threads format batches and one more pool task
 * writes the results. Batches go from the reader through a shared queue to the formatters, then
 * back through the queue to the writer. Closing the queue ends a run normally; cancelling it stops
 * one early. The result is filled in fully only after the pool has been waited for.
 */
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

namespace orvalt::cli {

namespace {

RunResult runWith(const Options &options, std::span<const std::string> inputs, Output *out,
                  FileOutputs *files, Progress &progress) {
    RunResult result;
    std::vector<std::string> names;
    names.reserve(inputs.size());
    for (const std::string &path : inputs) names.push_back(displayName(path));

    const auto jobs = static_cast<std::size_t>(options.jobs);
    Queue queue(2 * jobs + 2, kBatchSize);
    OrderedWriter writer = files != nullptr ? OrderedWriter(names, *files, progress)
                                            : OrderedWriter(names, out, progress);

    std::mutex failureMutex;
    // Called from several threads, so the lock guards the failure text; the first failure is kept,
    // and later ones only cancel again.
    auto fail = [&](const char *what) {
        std::lock_guard lock(failureMutex);
        if (result.failure.empty()) result.failure = std::string("formatting stopped: ") + what;
        queue.cancel();
    };
    // An exception must not leave a pool thread, so it becomes a failure here. The body is copied
    // into the task, but all else is held by reference: these locals must outlive the tasks.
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
        // One writer and one formatter per job: 4 jobs make 5 tasks.
        std::vector<std::function<void()>> tasks;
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
        // Tasks already started still refer to this frame, so they must end before the exception
        // unwinds it.
        queue.cancel();
        pool.wait();
        throw;
    }

    guarded([&] {
        Reader reader(options, queue, progress);
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            std::optional<InputFile> in = InputFile::open(inputs[i], result.readError);
            if (!in || !reader.file(*in, i, result.readError)) {
                // The index tells the caller which input stopped the reading; later ones are not
                // opened.
                result.unread = i;
                break;
            }
        }
        // Reached after a read error too. If reading throws, the guard cancels the queue instead,
        // so the wait below can still end.
        queue.close();
    })();
    pool.wait();

    // A run that read every input to its end has completed the last one.
    if (result.readError.empty() && result.failure.empty()) writer.finishLast();
    result.tally = writer.tally();
    result.writeError = writer.writeError();
    return result;
}

}  // namespace

RunResult run(const Options &options, std::span<const std::string> inputs, Output *out,
              Progress &progress) {
    return runWith(options, inputs, out, nullptr, progress);
}

RunResult run(const Options &options, std::span<const std::string> inputs, FileOutputs &files,
              Progress &progress) {
    return runWith(options, inputs, nullptr, &files, progress);
}

}  // namespace orvalt::cli
