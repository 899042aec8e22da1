/*
 * Polls two sources for a QQ number and shows a customer card for it. Each tick first reads the
 * clipboard, and when its text has changed and reads as a QQ number, looks that number up.
 * Otherwise it checks whether the foreground window has changed to a chat window and takes the
 * number from the window's title. lastClipboard_ and lastWindow_ make each clipboard text and each
 * window count once, and showing_ stops a tick that arrives while a card is being shown. Text is
 * cut to GBK byte limits before any comparison.
 */
#include "customers/qqpoll.h"

#include "base/gbk.h"

#include <charconv>
#include <exception>

namespace vanta::customers {

namespace {

// Length of the UTF-8 sequence that starts with b; 0 when b cannot start one.
std::size_t sequenceLength(unsigned char b)
{
    // Lead bytes 0x80..0xC1 and 0xF5 and above cannot start a sequence, so they return 0.
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

bool continuationBytes(std::string_view s, std::size_t from, std::size_t n)
{
    // A sequence cut short by the end of the text counts as invalid.
    if (from + n > s.size())
        return false;
    for (std::size_t i = from + 1; i < from + n; ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            return false;
    return true;
}

// GBK bytes of one UTF-8 character (1 for ASCII and for a character GBK lacks).
std::size_t gbkWidth(std::string_view character)
{
    if (character.size() == 1)
        return 1;
    try {
        // A character that GBK has takes its encoded size; one that GBK lacks throws and is
        // counted as one byte.
        return gbk::fromUtf8(character).size();
    } catch (const std::exception&) {
        return 1;
    }
}

std::string errorText(std::exception_ptr error)
{
    try {
        // A null pointer and an exception not derived from std::exception both give "unknown
        // error".
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown error";
}

} // namespace

std::string cutToGbkBytes(std::string_view utf8, std::size_t maxBytes)
{
    std::size_t pos = 0;
    std::size_t used = 0;
    while (pos < utf8.size()) {
        std::size_t n = sequenceLength(static_cast<unsigned char>(utf8[pos]));
        // Each invalid lead byte or broken sequence advances one byte and counts as one GBK byte.
        if (n == 0 || !continuationBytes(utf8, pos, n))
            n = 1; // not UTF-8: one byte
        const std::size_t width = n == 1 ? 1 : gbkWidth(utf8.substr(pos, n));
        // Example: "ab中" with maxBytes 3 keeps only "ab", since 1+1+2 is 4. The cut therefore
        // always falls on a character boundary.
        if (used + width > maxBytes)
            break;
        used += width;
        pos += n;
    }
    return std::string(utf8.substr(0, pos));
}

bool looksLikeQqNumber(std::string_view text)
{
    // Only ASCII can read as a number, so the GBK length is the byte length here.
    if (text.size() < 5 || text.size() > 18)
        return false;
    // One optional sign, then decimal digits only; from_chars takes a '-' but not a '+'.
    const std::size_t first = (text.front() == '+' || text.front() == '-') ? 1 : 0;
    if (first == text.size())
        return false;
    for (std::size_t i = first; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    // Example: "+12345" is parsed from "12345", while "-12345" is handed to from_chars with its
    // sign.
    const char* begin = text.front() == '+' ? text.data() + 1 : text.data();
    const char* end = text.data() + text.size();
    std::int64_t value = 0;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    return ec == std::errc() && ptr == end;
}

std::optional<std::string> qqFromTitle(std::string_view title)
{
    const auto slash = title.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = title.substr(slash + 1);
    // Example: the title "name/12345等3人" gives "12345". A title ending in '/' gives an empty
    // string, not nullopt.
    const auto etc = rest.find("等");
    if (etc != std::string_view::npos)
        rest = rest.substr(0, etc);
    return std::string(rest);
}

QqPoll::QqPoll(std::string chatWindowClass) { setChatWindowClass(std::move(chatWindowClass)); }

void QqPoll::setChatWindowClass(std::string name)
{
    // An empty name would match every window that has no class at all.
    chatWindowClass_ = name.empty() ? std::string(kDefaultChatWindowClass) : std::move(name);
}

bool QqPoll::isChatWindow(const ForegroundWindow& w) const
{
    const std::string instance = cutToGbkBytes(w.instanceName, kWindowTextBytes);
    const std::string cls = cutToGbkBytes(w.className, kWindowTextBytes);
    // Both names are cut to kWindowTextBytes first. A window whose class or instance name is the
    // taskbar class is never a chat window.
    if (instance == kTaskbarClass || cls == kTaskbarClass)
        return false;
    // An empty instance name never matches, so for such a window only the class name can select
    // it.
    return cls == chatWindowClass_ || (!instance.empty() && instance == chatWindowClass_);
}

void QqPoll::log(const std::string& what, std::exception_ptr error)
{
    if (!log_)
        return;
    // An exception thrown by the log callback itself is swallowed, so logging never ends a tick.
    try {
        log_("QQ弹屏: " + what + ": " + errorText(error));
    } catch (...) {
    }
}

bool QqPoll::lookUp(const ShowCard& show, const std::string& text)
{
    struct Showing {
        bool& flag;
        explicit Showing(bool& f) : flag(f) { flag = true; }
        // The destructor clears showing_ on every exit, including when show throws.
        ~Showing() { flag = false; }
    } showing(showing_);
    try {
        if (show)
            show(text);
        // Returns true even when show is empty, which still counts as handled.
        return true;
    } catch (...) {
        log("显示客户信息失败", std::current_exception());
        return false;
    }
}

void QqPoll::tick(const Sources& sources, const ShowCard& show)
{
    // Nothing is polled while a card is on screen or being shown.
    if (sources.cardVisible || showing_)
        return;

    std::string text;
    try {
        if (sources.clipboard)
            text = cutToGbkBytes(sources.clipboard(), kClipboardBytes);
    } catch (...) {
        // A clipboard read failure leaves the text empty.
        text.clear(); // an unreadable clipboard reads as empty
    }
    // Only a change of clipboard text triggers a lookup, so the same text copied twice is looked
    // up once.
    if (text != lastClipboard_) {
        lastClipboard_ = text;
        // A successful lookup ends the tick before the window check; a failed one falls through to
        // the window check.
        if (looksLikeQqNumber(text) && lookUp(show, text))
            return;
    }

    std::optional<ForegroundWindow> window;
    try {
        if (sources.foreground)
            window = sources.foreground();
    } catch (...) {
        log("读取前台窗口失败", std::current_exception());
        return;
    }
    if (!window || window->id == lastWindow_)
        return;
    // lastWindow_ is updated before the chat check, so a non-chat window is also examined only
    // once until another window takes the foreground.
    lastWindow_ = window->id;
    if (!isChatWindow(*window))
        return;
    const auto qq = qqFromTitle(cutToGbkBytes(window->title, kWindowTextBytes));
    if (qq)
        lookUp(show, *qq);
}

} // namespace vanta::customers
