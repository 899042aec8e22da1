// The gateway's reading of a request's query string (split, %XX decoding, GBK to UTF-8) and the
// client's escaping that produces it: what the client escapes, the gateway reads back unchanged.
#include "base/error.h"
#include "base/gbk.h"
#include "querystring.h"
#include "server/urlescape.h"

#include "fuzzcheck.h"

#include <cstdint>

using namespace vanta;

namespace {

// The gateway's own path: every part decoded byte-wise, then from GBK.
void readQuery(std::string_view query)
{
    for (const auto& [rawName, rawValue] : gateway::splitQuery(query)) {
        FUZZ_CHECK(rawName.find('&') == std::string::npos && rawValue.find('&') == std::string::npos,
                   "a part never holds its separator");
        auto name = gateway::percentDecode(rawName);
        auto value = gateway::percentDecode(rawValue);
        if (!name || !value)
            continue;
        for (const std::string* bytes : {&*name, &*value}) {
            std::string utf8;
            try {
                utf8 = gbk::toUtf8(*bytes);
            } catch (const Error&) {
                continue; // the gateway refuses the request (isValid is the same conversion)
            }
            FUZZ_CHECK(gbk::fromUtf8(utf8) == *bytes, "GBK text converts back to the same bytes");
        }
    }
}

// The client's request for a table query with the text as its statement, as the gateway reads it.
void roundTrip(std::string_view gbkBytes)
{
    std::string utf8;
    try {
        utf8 = gbk::toUtf8(gbkBytes);
    } catch (const Error&) {
        return;
    }
    const std::string url = server::escapeUrl("http://127.0.0.1:8080/webservice/api.aspx?sid=0a1b&tablesql=", utf8);
    const std::string query = url.substr(url.find('?') + 1);
    auto parts = gateway::splitQuery(query);
    FUZZ_CHECK(parts.size() == 2, "the statement stays one part of the request");
    FUZZ_CHECK(parts[1].first == "tablesql", "the statement keeps its name");
    auto value = gateway::percentDecode(parts[1].second);
    FUZZ_CHECK(value.has_value(), "the client's escapes decode");
    FUZZ_CHECK(gbk::toUtf8(*value) == utf8, "the gateway reads the statement the client sent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    readQuery(text);
    roundTrip(text);
    return 0;
}
