// The call contract around the formatting: beeps, the reserved argument,
// repeated calls, the error buffer's old content, calls from many threads at
// once, and memory failures through orvalt::format's memory resource.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory_resource>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "orvalt/format.h"
#include "orvalt16.h"
#include "support.h"

namespace orvalt::test {
namespace {

// Statements of every kind of outcome, used by several tests below.
std::vector<std::string> sampleStatements() {
    // The list mixes statements that are formatted, refused, unclosed or empty with two long ones,
    // so that loops over it meet short and long inputs at different capacities. Tests compare runs
    // with each other instead of with fixed texts, so statements can be added here freely as long
    // as they fit in 32767 bytes.
    std::vector<std::string> s = demoStatements();
    for (const char *x : {
             "",
             "drop table t",
             "select a,b from t",
             "select a from t where b in (select c from u where d in (select e from v)) and f=3",
             "update t set a=(select max(b) from u where u.k=t.k), c=4 where d=5",
             "select a, (select max(b) from u) m, c from t",
             "insert into t (a,b) values (1,2)",
             "select 'a, b from t",
             "select a from t  \r\n  ",
             "(select a from b) union (select c from d)",
             "select a,",
         }) {
        s.emplace_back(x);
    }
    // 13 bytes, 4200 commas and 18 bytes more make 4231: over a capacity of 4095, but within
    // 32767.
    std::string many = "update t set ";
    for (int i = 0; i < 4200; ++i) many += ',';
    s.push_back(many + " where a=1 and b=2");
    // 8000 pairs of empty literals take 32000 bytes, and with the head and tail the statement has
    // 32019, close below the limit of 32767. The comma inside the last literal belongs to the
    // constant.
    std::string lits = "select ";
    for (int i = 0; i < 8000; ++i) lits += "''\"\"";
    s.push_back(lits + "'x,y' from t");
    return s;
}

// ---- beeps -------------------------------------------------------------------------

struct Hook {
    // The hook is a plain function with a context pointer, so what it saw has to be kept in
    // statics. They outlive a test, which is why each test that uses the hook sets calls back to 0
    // first.
    static inline std::atomic<int> calls{0};
    static inline void *seen = nullptr;
    static void fn(void *context) {
        calls.fetch_add(1);
        seen = context;
    }
};

TEST(Beep, MyBeepCallsTheInstalledHookWithItsContext) {
    int context = 0;
    Hook::calls = 0;
    // The library holds the address of a local variable from here on, so the hook has to be
    // replaced before the test returns.
    ORVALTBEEPHOOK(&Hook::fn, &context);
    EXPECT_EQ(MYBEEP(), 0);
    EXPECT_EQ(Hook::calls.load(), 1);
    EXPECT_EQ(Hook::seen, &context);
    EXPECT_EQ(MYBEEP(), 0);
    EXPECT_EQ(Hook::calls.load(), 2);
    // Back to the counter of the test program.
    BeepCounter::install();
    const long before = BeepCounter::now();
    EXPECT_EQ(MYBEEP(), 0);
    EXPECT_EQ(BeepCounter::now() - before, 1);
    // Still 2, since install() replaces the earlier hook and does not add a second one beside it.
    EXPECT_EQ(Hook::calls.load(), 2);
    EXPECT_EQ(BeepCounter::wrongContext.load(), 0);
}

TEST(Beep, OrvaltBeepsThroughTheHookOncePerReport) {
    Hook::calls = 0;
    int context = 0;
    ORVALTBEEPHOOK(&Hook::fn, &context);
    char text[64] = "drop table t";
    char error[256];
    // The lengths passed are one less than the arrays, which leaves room for the terminating NUL.
    EXPECT_EQ(ORVALT(text, 63, error, 255, 0), kRefused);
    EXPECT_EQ(Hook::calls.load(), 1);
    EXPECT_EQ(Hook::seen, &context);
    std::strcpy(text, "select a,b from t");
    EXPECT_EQ(ORVALT(text, 63, error, 255, 0), kFormatted);
    EXPECT_EQ(Hook::calls.load(), 1) << "no beep on success";
    BeepCounter::install();
}

TEST(Beep, EachReportIsFollowedByExactlyOneBeep) {
    for (const std::string &s : sampleStatements()) {
        // The same statement can be formatted, cut or refused depending on the capacity, so the
        // small values bring out reports that the large ones do not.
        for (int16_t k : {int16_t(20), int16_t(200), int16_t(4095), int16_t(32767)}) {
            CCall c = callOrvalt(s, k);
            // A call that leaves error text beeps once and a call without any stays silent. The
            // next check ties this to the code: anything but kFormatted, a cut text included,
            // comes with a report.
            EXPECT_EQ(c.beeps, c.error.empty() ? 0 : 1) << visible(s.substr(0, 80)) << " " << k;
            EXPECT_EQ(c.code != kFormatted, !c.error.empty());
        }
    }
}

// ---- repeated calls, the reserved argument, the old error text -------------------

TEST(Contract, ReservedArgumentHasNoEffect) {
    for (const std::string &s : sampleStatements()) {
        for (int16_t k : {int16_t(30), int16_t(4095), int16_t(32767)}) {
            CCall base = callOrvalt(s, k);
            // Covers both signs and both ends of the int16_t range. Each call must match the base
            // call in code, text, error and beeps.
            for (int16_t reserved :
                 {int16_t(1), int16_t(-1), int16_t(2), int16_t(32767), int16_t(-32768)}) {
                CCallOptions o;
                o.reserved = reserved;
                CCall c = callOrvalt(s, k, o);
                EXPECT_EQ(c.code, base.code);
                EXPECT_TRUE(c.text == base.text);
                EXPECT_EQ(c.error, base.error);
                EXPECT_EQ(c.beeps, base.beeps);
            }
        }
    }
}

TEST(Contract, TwoCallsInARowGiveTheSameOutput) {
    const auto all = sampleStatements();
    std::vector<CCall> first;
    for (const std::string &s : all) first.push_back(callOrvalt(s, 32767));
    // Again, in reverse order, so that each call follows a different one.
    for (std::size_t i = all.size(); i-- > 0;) {
        CCall c = callOrvalt(all[i], 32767);
        EXPECT_EQ(c.code, first[i].code);
        EXPECT_TRUE(c.text == first[i].text) << i;
        EXPECT_EQ(c.error, first[i].error);
        // Repeats the statement at once, while the call before it followed a different statement.
        // State left behind in the library would show in one or the other.
        CCall d = callOrvalt(all[i], 32767);
        EXPECT_TRUE(d.text == c.text) << i;
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        Result a = format(all[i]);
        Result b = format(all[i]);
        EXPECT_EQ(a.code, b.code);
        EXPECT_TRUE(a.text == b.text);
        EXPECT_EQ(a.reports, b.reports);
        // From here the C++ results are tied to the first C calls. The texts are compared only for
        // statements that were not refused, while the codes are compared for all of them.
        EXPECT_EQ(codeOf(a.code), first[i].code);
        if (a.code != Code::kRefused) {
            EXPECT_TRUE(a.text == first[i].text) << i;
        }
    }
}

TEST(Contract, OldErrorTextIsDiscarded) {
    char text[64];
    char error[64];
    std::strcpy(text, "select a,b from t");
    std::memset(error, 'X', sizeof error);  // no NUL at all
    // The error buffer starts without a NUL, so a library that appended to the old text or
    // measured it would run past the end of the array.
    EXPECT_EQ(ORVALT(text, 63, error, 63, 0), kFormatted);
    EXPECT_EQ(error[0], '\0');
    std::strcpy(text, "drop table t");
    std::strcpy(error, "an old report\r\n");
    EXPECT_EQ(ORVALT(text, 63, error, 63, 0), kRefused);
    // The length of 63 does not count the NUL: the 64-byte buffer receives the first 63 characters
    // of the report and then its terminator.
    EXPECT_EQ(std::string(error), std::string(report::kUnknownToken).substr(0, 63));
    std::strcpy(text, "select a,b from t");
    EXPECT_EQ(ORVALT(text, 63, error, 63, 0), kFormatted);
    EXPECT_STREQ(error, "");
}

TEST(Contract, FormatEndsTheStatementAtItsFirstNul) {
    // The length is given because a constructor that takes only the pointer would stop at the NUL
    // itself. 17 bytes, the NUL and 9 bytes more make 27.
    const std::string s("select a,b from t\0where x=1", 27);
    Result r = format(s);
    EXPECT_EQ(r.code, Code::kFormatted);
    EXPECT_EQ(r.text, lines({"select a,", "       b ", "from t"}));
    // With the NUL in front the statement is empty, and an empty statement is refused as one that
    // starts with an unknown token.
    Result e = format(std::string_view("\0select a from t", 16));
    EXPECT_EQ(e.code, Code::kRefused);
    EXPECT_EQ(e.reports, std::vector<std::string>{std::string(report::kUnknownToken)});
}

TEST(Contract, OrvaltAndFormatAgree) {
    for (const std::string &s : sampleStatements()) {
        for (int16_t k : {int16_t(10), int16_t(30), int16_t(100), int16_t(600), int16_t(4095),
                          int16_t(32767)}) {
            CCall c = callOrvalt(s, k);
            Result r = format(s, k);
            EXPECT_EQ(c.code, codeOf(r.code));
            if (c.code != kRefused) {
                EXPECT_TRUE(c.text == r.text);
            }
            // The C function has a single error buffer, so its content must equal the separate
            // reports joined in order with nothing between them.
            std::string reports;
            for (const auto &x : r.reports) reports += x;
            EXPECT_EQ(c.error, reports);
        }
    }
}

// ---- many threads at once ------------------------------------------------------------

TEST(Concurrency, ManyThreadsGiveTheSameResultsAsOne) {
    const auto all = sampleStatements();
    const int16_t caps[] = {30, 4095, 32767};
    struct Expect {
        CCall c;
        Result r;
    };
    // The expected results come from this thread before any other starts. They are stored by
    // statement and then by capacity, an order the index arithmetic in the threads relies on.
    std::vector<Expect> expected;
    for (const auto &s : all)
        for (int16_t k : caps) expected.push_back({callOrvalt(s, k), format(s, k)});

    // hardware_concurrency() may return 0, and on a small machine it is low; at least 8 threads
    // run in either case.
    const unsigned threads = std::max(8u, std::thread::hardware_concurrency());
    std::atomic<int> mismatches{0};
    std::atomic<long> calls{0};
    // Read after the expected results were made, so that their beeps do not count. Only the beeps
    // of the C calls are added up below, which also requires format() to stay silent.
    const long beepsBefore = BeepCounter::now();
    long expectedBeeps = 0;
    const int rounds = 6;
    for (unsigned t = 0; t < threads; ++t)
        for (int round = 0; round < rounds; ++round)
            for (const auto &e : expected) expectedBeeps += e.c.beeps;

    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                for (std::size_t j = 0; j < expected.size(); ++j) {
                    // every thread walks the list from a different place
                    const std::size_t i = (j + t * 7 + round) % expected.size();
                    // Undoes the storage order: with three capacities, index 7 is statement 7 / 3
                    // = 2 with capacity number 7 % 3 = 1, which is 4095.
                    const std::string &s = all[i / std::size(caps)];
                    const int16_t k = caps[i % std::size(caps)];
                    CCall c = callOrvalt(s, k);
                    // Differences are only counted here and are judged once, after all threads
                    // have been joined.
                    if (c.code != expected[i].c.code || c.text != expected[i].c.text ||
                        c.error != expected[i].c.error || !c.textGuardsIntact ||
                        !c.errorGuardsIntact)
                        mismatches.fetch_add(1);
                    Result r = format(s, k);
                    if (r.code != expected[i].r.code || r.text != expected[i].r.text ||
                        r.reports != expected[i].r.reports)
                        mismatches.fetch_add(1);
                    calls.fetch_add(1);
                }
            }
        });
    }
    for (auto &th : pool) th.join();
    EXPECT_EQ(mismatches.load(), 0);
    // Shows that the threads went through the whole list, since zero mismatches would also result
    // from loops that never ran.
    EXPECT_EQ(calls.load(), static_cast<long>(threads) * rounds * expected.size());
    EXPECT_EQ(BeepCounter::now() - beepsBefore, expectedBeeps);
}

// A hook set while other threads beep: every beep reaches a hook with the
// context given with it, never one hook with the other's context.
namespace {
// beeps counts calls that came with the side's own address, torn those that came with anything
// else. A call of beepA with &sideB, for instance, adds to sideA.torn.
struct HookSide {
    std::atomic<long> beeps{0};
    std::atomic<long> torn{0};
};
HookSide sideA, sideB;
void beepA(void *context) {
    (context == &sideA ? sideA.beeps : sideA.torn).fetch_add(1);
}
void beepB(void *context) {
    (context == &sideB ? sideB.beeps : sideB.torn).fetch_add(1);
}
}  // namespace

TEST(Concurrency, HookChangedWhileThreadsBeep) {
    std::atomic<bool> stop{false};
    const int perThread = 20000;
    // Set before the threads start, so that no beep goes to the test program's counter and is
    // missing from the total at the end.
    ORVALTBEEPHOOK(&beepA, &sideA);
    std::vector<std::thread> pool;
    for (int t = 0; t < 6; ++t)
        pool.emplace_back([] {
            for (int i = 0; i < perThread; ++i) MYBEEP();
        });
    std::thread setter([&] {
        // Switches between the two pairs for as long as the other threads beep. stop is set only
        // after those have been joined, so changes of the hook can overlap the whole run.
        for (bool a = true; !stop.load(); a = !a) {
            if (a)
                ORVALTBEEPHOOK(&beepA, &sideA);
            else
                ORVALTBEEPHOOK(&beepB, &sideB);
        }
    });
    for (auto &th : pool) th.join();
    stop = true;
    // The setter has to be finished before install(), or it could put one of its own hooks back
    // over the counter.
    setter.join();
    BeepCounter::install();
    EXPECT_EQ(sideA.torn.load() + sideB.torn.load(), 0);
    // With no torn calls, the two sides together must account for 6 * 20000 = 120000 beeps: none
    // lost during a change and none delivered twice.
    EXPECT_EQ(sideA.beeps.load() + sideB.beeps.load(), 6L * perThread);
}

// ---- memory failures -----------------------------------------------------------------

class FailingResource : public std::pmr::memory_resource {
  public:
    int attempts = 0;
    // No block is ever handed out, so any call that gives one back would be for memory that did
    // not come from here.
    int frees = 0;

  private:
    void *do_allocate(std::size_t, std::size_t) override {
        ++attempts;
        throw std::bad_alloc();
    }
    void do_deallocate(void *, std::size_t, std::size_t) override { ++frees; }
    bool do_is_equal(const std::pmr::memory_resource &o) const noexcept override {
        return this == &o;
    }
};

// Serves `budget` allocations from the heap, then throws; keeps count.
class CountingResource : public std::pmr::memory_resource {
  public:
    // A negative budget means no limit, which turns the class into a mere counter.
    explicit CountingResource(long budget = -1) : budget_(budget) {}
    // Counts successful allocations and never goes down, so the budget limits the total over the
    // object's life and not the number of blocks held at one time.
    long allocations = 0;
    long outstanding = 0;
    long outstandingBytes = 0;

  private:
    void *do_allocate(std::size_t bytes, std::size_t align) override {
        // Tested before counting: with a budget of 2, the first two requests are served and the
        // third throws.
        if (budget_ >= 0 && allocations >= budget_) throw std::bad_alloc();
        void *p = std::pmr::new_delete_resource()->allocate(bytes, align);
        ++allocations;
        ++outstanding;
        outstandingBytes += static_cast<long>(bytes);
        return p;
    }
    void do_deallocate(void *p, std::size_t bytes, std::size_t align) override {
        --outstanding;
        // The bytes are kept apart from the number of blocks because a block returned with the
        // wrong size would leave outstanding at 0 but this sum off.
        outstandingBytes -= static_cast<long>(bytes);
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool do_is_equal(const std::pmr::memory_resource &o) const noexcept override {
        return this == &o;
    }
    long budget_;
};

TEST(Memory, EveryAllocationFailing) {
    for (const std::string &s : sampleStatements()) {
        for (int k : {4095, kMaxCapacity}) {
            // A statement over the capacity is refused for its length, so the memory report cannot
            // be expected. At 4095 this skips the two long samples.
            if (static_cast<int>(s.size()) > k) continue;
            SCOPED_TRACE(visible(s.substr(0, 80)) + " capacity " + std::to_string(k));
            FailingResource failing;
            Result r = format(s, k, &failing);
            EXPECT_EQ(r.code, Code::kRefused);
            // The memory report stands alone even for samples that would be refused for their
            // content, so the failed allocation must end the call before the statement is judged.
            EXPECT_EQ(r.reports, std::vector<std::string>{std::string(report::kNoMemory)});
            EXPECT_TRUE(r.text == s);
            EXPECT_GE(failing.attempts, 1);
            EXPECT_EQ(failing.frees, 0);
        }
    }
}

TEST(Memory, WorkingStorageComesFromTheResourceAndIsReturned) {
    for (const std::string &s : sampleStatements()) {
        SCOPED_TRACE(visible(s.substr(0, 80)));
        CountingResource counting;
        Result r = format(s, kMaxCapacity, &counting);
        Result plain = format(s);
        EXPECT_EQ(r.code, plain.code);
        EXPECT_TRUE(r.text == plain.text);
        EXPECT_EQ(r.reports, plain.reports);
        // Without this, a call that ignored the resource would pass the two zero checks that
        // follow.
        EXPECT_GE(counting.allocations, 1);
        EXPECT_EQ(counting.outstanding, 0);
        EXPECT_EQ(counting.outstandingBytes, 0);
    }
}

TEST(Memory, FailureAtEveryAllocation) {
    // Whichever allocation fails, the call gives -2 with the memory report,
    // leaves the statement as it was and returns every block it had. The
    // last statement is dense enough to outgrow the call's first block.
    std::string dense = "select a";
    while (dense.size() < 12000) dense += ",(b),'c'";
    // The loop adds 8 bytes at a time to the first 8 and stops at exactly 12000, so the statement
    // ends up with 12007 bytes.
    dense += " from t";
    const std::vector<std::string> statements = {
        demoStatements()[0],
        "select a from t where b in (select c from u where d in (select e from v)) and f=3",
        "select a \r\nfrom b \r\n where c=1 and d=2",
        "update t set a=(select max(b) from u where u.k=t.k), c=4 where d=5",
        dense,
    };
    for (const std::string &s : statements) {
        // A run without a limit shows how many allocations the statement needs, which sets the
        // range of the loop below.
        CountingResource probe;
        const Result plain = format(s, kMaxCapacity, &probe);
        ASSERT_GE(probe.allocations, s == dense ? 2 : 1);
        // With a need of 3, the budgets 0, 1 and 2 fail at the first, second and third allocation.
        // The budget of 3 is included as the counter-check: it must succeed with the normal
        // result.
        for (long budget = 0; budget <= probe.allocations; ++budget) {
            SCOPED_TRACE(visible(s.substr(0, 60)) + " budget " + std::to_string(budget));
            CountingResource limited(budget);
            Result r = format(s, kMaxCapacity, &limited);
            // Checked before the two outcomes part, since blocks must be returned after a failure
            // as well as after a success.
            EXPECT_EQ(limited.outstanding, 0);
            if (budget == probe.allocations) {
                EXPECT_EQ(r.code, plain.code);
                EXPECT_TRUE(r.text == plain.text);
                continue;
            }
            EXPECT_EQ(r.code, Code::kRefused);
            EXPECT_TRUE(r.text == s);
            EXPECT_EQ(r.reports, std::vector<std::string>{std::string(report::kNoMemory)});
        }
    }
}

}  // namespace
}  // namespace orvalt::test
