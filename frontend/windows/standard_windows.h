// The real secondary windows behind the SecondaryWindows plug.
#pragma once

#include <memory>

#include "shared/services.h"

namespace orvalt::ui {

struct AppContext;

std::unique_ptr<SecondaryWindows> makeStandardWindows(AppContext &ctx);

}  // namespace orvalt::ui
