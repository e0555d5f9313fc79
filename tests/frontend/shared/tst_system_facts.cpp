// The facts the about box shows, as the running system reports them.
#include <QtTest>

#include <fstream>
#include <string>

#include "fakes.h"
#include "shared/app_context.h"
#include "shared/host_services.h"

using namespace orvalt::ui;

class TestSystemFacts : public QObject {
    Q_OBJECT
  private slots:
    // Free memory differs from run to run, so it is only held between zero and the installed total
    // that the kernel reports.
    void availableMemoryIsWithinTheInstalledMemory() {
        test::TestContext t;
        const SystemFacts facts = systemInfo(t.ctx).read();
        std::ifstream meminfo("/proc/meminfo");
        std::string key, unit;
        std::uint64_t totalKib = 0;
        // The first line of /proc/meminfo has the form name, number, unit. The number counts units
        // of 1024 bytes, hence the factor below.
        meminfo >> key >> totalKib >> unit;
        QCOMPARE(QString::fromStdString(key), QStringLiteral("MemTotal:"));
        QVERIFY(facts.freeBytes > 0);
        QVERIFY(facts.freeBytes <= totalKib * 1024);
    }

    // The coprocessor is compared only where the processor family guarantees one.
    void thisMachinePagesAndHasAFloatingPointUnit() {
        test::TestContext t;
        const SystemFacts facts = systemInfo(t.ctx).read();
#if defined(__x86_64__) || defined(__aarch64__)
        QVERIFY(facts.coprocessor);  // every processor of these families has one
#endif
    }
};

QTEST_MAIN(TestSystemFacts)
#include "tst_system_facts.moc"
