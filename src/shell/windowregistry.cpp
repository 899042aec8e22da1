#include "shell/windowregistry.h"

namespace vanta {

void WindowRegistry::remove(const std::string& tag)
{
    // Only a whole tag counts: "SO," must not be taken out of "PSO,".
    const std::string item = tag + ",";
    for (size_t pos = 0; (pos = text_.find(item, pos)) != std::string::npos; ++pos) {
        if (pos == 0 || text_[pos - 1] == ',') {
            text_.erase(pos, item.size());
            return;
        }
    }
}

} // namespace vanta
