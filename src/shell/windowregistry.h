#pragma once
// The window registry: one session text listing the open child windows by tag, each tag followed
// by a comma, in the order they were opened. Windows test it to exclude each other.
#include <string>

namespace vanta {

class WindowRegistry {
public:
    explicit WindowRegistry(std::string& text) : text_(text) {}
    void add(const std::string& tag) { text_ += tag + ","; }
    // Removes the first whole occurrence of the tag with its comma.
    void remove(const std::string& tag);
    // A plain substring search of tag plus comma.
    bool contains(const std::string& tag) const { return text_.find(tag + ",") != std::string::npos; }
    void clear() { text_.clear(); }
    const std::string& text() const { return text_; }

private:
    std::string& text_;
};

} // namespace vanta
