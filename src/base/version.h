#pragma once
// The release of the programs (VantaLedo, Update, ledo, vanta-gateway), set once in the build.

namespace vanta {

// For example "1.0".
const char* version();

} // namespace vanta
