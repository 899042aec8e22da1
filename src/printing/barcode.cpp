/*
 * Converts document numbers to and from the form printed in bar codes, swapping "-本地-" for "-L-",
 * and turns printable ASCII text into Code 128 code set B bar and space widths with start code,
 * check character and stop code.
 */
#include "printing/barcode.h"

#include "base/error.h"

namespace vanta::printing {

namespace {

// Bar and space widths of the 107 Code 128 symbols by value; the stop code has a final bar.
constexpr const char* kPatterns[] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312",  "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211",  "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",  "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113",  "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113",  "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",  "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112",  "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112",  "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113",  "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112",
};
constexpr int kStartB = 104;
constexpr int kStop = 106;

// Each digit of the pattern is one width in modules, pushed in order.
void append(std::vector<int>& widths, int value)
{
    for (const char* p = kPatterns[value]; *p; ++p)
        widths.push_back(*p - '0');
}

} // namespace

std::string barcodeText(const std::string& number)
{
    const std::string local = "-本地-";
    const auto at = number.find(local);
    if (at == std::string::npos)
        return number;
    // Only the first occurrence is replaced.
    return number.substr(0, at) + "-L-" + number.substr(at + local.size());
}

std::string numberFromBarcode(const std::string& scanned)
{
    const auto first = scanned.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    std::string number = scanned.substr(first, scanned.find_last_not_of(" \t\r\n") - first + 1);
    // Kind, "-yymmdd", "-L-", counter: the bar code of a local number.
    const auto at = number.find("-L-");
    // Only a "-L-" at index 9 with a '-' at index 2 is converted: "SO-261216-L-001" becomes
    // "SO-261216-本地-001".
    if (at == 9 && number.size() > 12 && number[2] == '-')
        number = number.substr(0, at) + "-本地-" + number.substr(at + 3);
    return number;
}

std::vector<int> code128Widths(const std::string& text)
{
    std::vector<int> widths;
    append(widths, kStartB);
    // The check sum starts at the start code's value and adds each character's value times its
    // 1-based position; for "A" (value 33) it is 104 + 33 = 137, and 137 % 103 gives check value
    // 34.
    int sum = kStartB;
    int position = 0;
    for (unsigned char c : text) {
        // Each byte of a multibyte character falls outside 32..126, so such text is refused.
        if (c < 32 || c > 126)
            throw Error("条码只能含英文字母、数字和符号：" + text);
        const int value = c - 32;
        append(widths, value);
        sum += ++position * value;
    }
    append(widths, sum % 103);
    append(widths, kStop);
    return widths;
}

} // namespace vanta::printing
