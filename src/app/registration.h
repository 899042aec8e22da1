#pragma once
// The one place that knows every child window module: called at start, after the data module.
namespace vanta {

class TDM;

// Puts every known window's opener into tdm.openers. Each window's module adds its one call here.
void registerChildWindows(TDM& tdm);

} // namespace vanta
