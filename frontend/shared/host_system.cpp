// The three facts the about box shows, read from the running system.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "host_services_real.h"

namespace orvalt::ui {

namespace {

// "MemAvailable" is what the kernel says can be had without swapping: the
// figure closest to the free global heap the box was designed to show.
std::uint64_t availableBytes() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") return kib * 1024;
    }
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return 0;
}

bool hasFloatingPointUnit() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return (edx & 1u) != 0;  // CPUID.1:EDX.FPU
#endif
    // Elsewhere the kernel lists the unit among the processor's features.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("flags", 0) != 0 && line.rfind("Features", 0) != 0) continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word)
            if (word == "fpu" || word == "fp" || word == "vfp") return true;
        return false;
    }
    return false;
}

}  // namespace

SystemFacts HostSystemInfo::read() const {
    SystemFacts facts;
    // Every system this program runs on pages its memory: the "enhanced"
    // mode, in the words of the box.
    facts.enhancedMode = ::sysconf(_SC_PAGESIZE) > 0;
    facts.freeBytes = availableBytes();
    facts.coprocessor = hasFloatingPointUnit();
    return facts;
}

}  // namespace orvalt::ui
