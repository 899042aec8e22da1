// The INI reader and in-place writer on Set.ini bytes: reading never throws anything but
// vanta::Error, writing a key changes only that key, and a written file reads back the same.
#include "base/error.h"
#include "base/ini.h"

#include "fuzzcheck.h"

#include <cstdint>
#include <iterator>
#include <optional>

using namespace vanta;

namespace {

struct Key {
    const char* section;
    const char* key;
};

// A few keys of Set.ini and one of another section (every lookup converts its names to GBK).
const Key kKeys[] = {
    {"系统配置", "Vanta登陆页面地址"}, {"系统配置", "脱机工作"}, {"系统配置", "本地数据库密码"}, {"Other", "key"},
};

std::optional<std::string> read(const IniFile& f, const Key& k)
{
    try {
        return f.value(k.section, k.key);
    } catch (const Error&) {
        return std::string("\x01not GBK");
    }
}

bool hasLoneCarriageReturn(const std::string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const unsigned pick = fuzzPick(data, size);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    IniFile f = IniFile::fromBytes(bytes);

    std::optional<std::string> before[std::size(kKeys)];
    for (std::size_t i = 0; i < std::size(kKeys); ++i)
        before[i] = read(f, kKeys[i]);

    // Writing the file out and reading it again changes nothing a reader sees. A carriage return
    // that ends no line (old Mac line ends) is dropped at the end of the last line, so such
    // files may change once.
    const std::string written = f.toBytes();
    IniFile again = IniFile::fromBytes(written);
    if (!hasLoneCarriageReturn(bytes)) {
        FUZZ_CHECK(again.toBytes() == written, "a written file writes back byte for byte");
        for (std::size_t i = 0; i < std::size(kKeys); ++i)
            FUZZ_CHECK(read(again, kKeys[i]) == before[i], "a written file reads back the same values");
    }

    // Setting one key: that key reads the new value, every other key reads as before.
    const std::size_t target = pick % std::size(kKeys);
    const char* value = (pick & 0x80) ? "桌面客户端 2" : "20";
    f.setValue(kKeys[target].section, kKeys[target].key, value);
    for (std::size_t i = 0; i < std::size(kKeys); ++i) {
        if (i == target)
            FUZZ_CHECK(read(f, kKeys[i]) == std::optional<std::string>(value), "the key set reads its new value");
        else
            FUZZ_CHECK(read(f, kKeys[i]) == before[i], "setting one key leaves the others as they were");
    }
    return 0;
}
