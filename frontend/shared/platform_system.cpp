/*
 * Reports two fixed facts and free memory as available pages times page size.
 */
#include <unistd.h>

#include "platform_real.h"

namespace orvalt::ui {

SystemFacts HostSystemInfo::read() const {
    SystemFacts facts;
    facts.enhancedMode = true;
    facts.coprocessor = true;
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // A failed sysconf gives -1, which would become huge as unsigned.
    if (pages > 0 && pageSize > 0)
        facts.freeBytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return facts;
}

}  // namespace orvalt::ui
