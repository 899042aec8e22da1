#pragma once
// The QQ customer pop-up's poll: every tick it looks at the clipboard text and the window in the
// foreground and decides which text, if any, to look up as a customer's QQ number. No Qt: the
// desktop side hands in what it reads.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vanta::customers {

// The class of QQ's chat windows unless Set.ini names another one.
inline constexpr const char* kDefaultChatWindowClass = "TXGuiFoundation";
// The taskbar's class; never a chat window.
inline constexpr const char* kTaskbarClass = "Shell_TrayWnd";
// How much of the clipboard text and of a window's class and title is read, in GBK bytes.
inline constexpr std::size_t kClipboardBytes = 31;
inline constexpr std::size_t kWindowTextBytes = 63;

struct ForegroundWindow {
    std::uint64_t id = 0;       // the window's handle; 0 = none
    std::string instanceName;   // first string of the class hint (X11), empty elsewhere
    std::string className;      // the window class (second string of the class hint on X11)
    std::string title;          // UTF-8
};

// Where the foreground window comes from (X11 on Linux; tests hand in windows).
class ForegroundWindowSource {
public:
    virtual ~ForegroundWindowSource() = default;
    // The window now in the foreground; nullopt when none can be read.
    virtual std::optional<ForegroundWindow> current() = 0;
};

// The first characters of a UTF-8 text that fit in maxBytes GBK bytes, never cutting a character.
// A character without a GBK form counts as one byte (the "?" it becomes in GBK text); bytes that
// are not UTF-8 count one each and are kept as they are.
std::string cutToGbkBytes(std::string_view utf8, std::size_t maxBytes);

// Whether a clipboard text is taken as a QQ number: 5 to 18 GBK bytes that read as one whole
// number of 64 bits (an optional sign and decimal digits, nothing else).
bool looksLikeQqNumber(std::string_view text);

// The QQ number a chat window's title carries: the text after the first "/", cut before the first
// "等" after it. nullopt when the title has no "/".
std::optional<std::string> qqFromTitle(std::string_view title);

class QqPoll {
public:
    // Looks the text up and shows the card when a customer has it. May throw; the tick goes on
    // as if nothing had been found.
    using ShowCard = std::function<void(const std::string& text)>;
    // Receives a line about an error that a tick swallowed (never the clipboard's text).
    using Log = std::function<void(const std::string& line)>;

    struct Sources {
        bool cardVisible = false;
        std::function<std::string()> clipboard;                     // may throw: read as empty
        std::function<std::optional<ForegroundWindow>()> foreground; // may throw: the tick ends
    };

    explicit QqPoll(std::string chatWindowClass = kDefaultChatWindowClass);

    // An empty name keeps the default class.
    void setChatWindowClass(std::string name);
    const std::string& chatWindowClass() const { return chatWindowClass_; }
    void setLog(Log log) { log_ = std::move(log); }

    // One tick. Never throws. Does nothing while the card is visible or being shown (a tick that
    // arrives nested in the card's modal loop returns at once). Each clipboard text and each
    // foreground window leads to at most one lookup until it changes.
    void tick(const Sources& sources, const ShowCard& show);

    // Whether a lookup is under way (the card may be on screen).
    bool showing() const { return showing_; }
    const std::string& lastClipboardText() const { return lastClipboard_; }
    std::uint64_t lastWindow() const { return lastWindow_; }

private:
    bool isChatWindow(const ForegroundWindow& w) const;
    // Runs show for the text; false when it threw.
    bool lookUp(const ShowCard& show, const std::string& text);
    void log(const std::string& what, std::exception_ptr error);

    std::string chatWindowClass_;
    std::string lastClipboard_;
    std::uint64_t lastWindow_ = 0;
    bool showing_ = false;
    Log log_;
};

} // namespace vanta::customers
