// Where the running program lies.
#pragma once

#include <string>

namespace rte {

// The full path of the running program's file; empty when unknown.
std::string programPath();
// Its directory (without a trailing separator; "." when unknown) and its
// file name.
std::string programDir();
std::string programName();

}  // namespace rte
