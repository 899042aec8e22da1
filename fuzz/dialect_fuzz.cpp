// The gateway's statement splitter and dialect translator on any text: the batch splitter either
// refuses or gives closed, non-empty statements, and translating never fails.
#include "dialect.h"

#include "fuzzcheck.h"

#include <cstdint>

using namespace vanta;

namespace {

bool blank(const std::string& s)
{
    return s.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)gateway::translate(text);
    if (auto statements = gateway::splitBatch(text)) {
        for (const std::string& s : *statements) {
            FUZZ_CHECK(!blank(s), "a statement of a batch is never empty");
            (void)gateway::translate(s);
            // A statement holds no separator of its own: splitting it again gives nothing closed.
            auto inner = gateway::splitBatch(s + " If @@Error>0 GoTo IsError");
            FUZZ_CHECK(inner && inner->size() == 1, "a split statement is one statement");
        }
    }
    return 0;
}
