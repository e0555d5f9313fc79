// The two readings behind orvalt::fingerprint: most statements in the
// standard dialect are hashed straight from their bytes, the rest over the
// modern layout's tokens. The second is here for the tests and the fuzzer,
// which hold the two to the same value on every text.
#pragma once

#include <cstdint>
#include <string_view>

#include "orvalt/format.h"

namespace orvalt::detail {

// orvalt::fingerprint, always over the stored tokens.
std::uint64_t fingerprintOfTokens(std::string_view text, const Options &options);

}  // namespace orvalt::detail
