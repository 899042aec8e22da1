#pragma once
// Switches the whole process to a locale that writes a decimal comma (de_DE.UTF-8) for the
// lifetime of the guard, and back to the locale before it afterwards.
#include "support/setupneeds.h"

#include <clocale>
#include <cstdio>
#include <string>

namespace vanta::test {

class DecimalCommaLocale {
public:
    DecimalCommaLocale()
    {
        if (const char* before = std::setlocale(LC_ALL, nullptr))
            before_ = before;
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "ru_RU.UTF-8", "ru_RU.utf8"}) {
            if (std::setlocale(LC_ALL, name)) {
                // Only counts when printf really writes the comma.
                char buf[16];
                std::snprintf(buf, sizeof buf, "%.1f", 12.5);
                active_ = std::string(buf) == "12,5";
                if (active_)
                    return;
            }
        }
        restore();
    }
    ~DecimalCommaLocale() { restore(); }
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool active() const { return active_; }

private:
    void restore()
    {
        std::setlocale(LC_ALL, before_.empty() ? "C" : before_.c_str());
        active_ = false;
    }

    std::string before_;
    bool active_ = false;
};

} // namespace vanta::test

// Ends the calling test when no decimal-comma locale can be made on this machine: skipped, or
// failed in CI, where scripts/setup.sh makes the locale.
#define VANTA_REQUIRE_DECIMAL_COMMA(guard)                                                              \
    do {                                                                                                \
        if (!(guard).active())                                                                          \
            VANTA_MISSING_FROM_SETUP("the decimal-comma locale de_DE.UTF-8");                           \
    } while (0)
