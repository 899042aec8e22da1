// Keeps vanta_core non-empty while subsystems are added.
namespace vanta { int coreAnchor() { return 0; } }
