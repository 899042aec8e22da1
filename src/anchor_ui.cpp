// Keeps vanta_ui non-empty while windows are added.
namespace vanta { int uiAnchor() { return 0; } }
