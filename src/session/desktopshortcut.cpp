/*
 * Finds the user's desktop folder and writes a desktop entry for the program there. desktopFolder
 * tries, in this order, the XDG_DESKTOP_DIR environment value, the xdg-user-dir program, the
 * user-dirs.dirs file under the config folder, and finally HOME/Desktop. DesktopLookup carries
 * these inputs, so the lookup can also be fed values that do not come from the environment.
 * desktopEntry builds the entry text, with every value reduced to one line and the program path
 * quoted for the Exec key. createDesktopShortcut writes that text to a temporary file, adds the
 * execute bits and renames it onto the final name.
 */
#include "session/desktopshortcut.h"

#include "base/error.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vanta {

namespace fs = std::filesystem;

namespace {

// A value of a desktop entry on one line: line breaks and other control characters dropped.
std::string oneLine(const std::string& s)
{
    std::string out;
    // Bytes of 0x80 and above are kept, so UTF-8 text passes whole.
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7f)
            out += static_cast<char>(c);
    return out;
}

// An argument of the Exec key: quoted, with the reserved characters escaped, and "%" doubled
// (field codes). The entry format then escapes backslashes once more.
std::string execArgument(const std::string& s)
{
    // Two escaping passes: first the Exec quoting rules, then every backslash doubled for the
    // entry's string escapes. For a"b the first pass gives "a\"b" and the second gives "a\\"b"; a
    // % becomes %%.
    std::string quoted = "\"";
    for (char c : oneLine(s)) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        if (c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

DesktopLookup DesktopLookup::fromEnvironment()
{
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        // An unset variable reads as an empty text.
        return std::string(v ? v : "");
    };
    DesktopLookup l;
    l.desktopEnv = env("XDG_DESKTOP_DIR");
    l.home = env("HOME");
    if (l.home.empty())
        l.home = ".";
    l.configHome = env("XDG_CONFIG_HOME");
    // A lambda is stored, so the program runs only when desktopFolder reaches that step.
    l.userDirProgram = [] { return runUserDirProgram("xdg-user-dir"); };
    return l;
}

std::string desktopFolder(const DesktopLookup& l)
{
    // A non-empty environment value takes precedence over every other source.
    if (!l.desktopEnv.empty())
        return l.desktopEnv;
    if (l.userDirProgram) {
        // Only an absolute path counts; anything else falls through to the file.
        if (auto dir = l.userDirProgram(); dir && !dir->empty() && dir->front() == '/')
            return *dir;
    }
    // An empty or relative XDG_CONFIG_HOME is ignored in favour of home/.config.
    const fs::path config = l.configHome.empty() || l.configHome.front() != '/' ? fs::path(l.home) / ".config"
                                                                                : fs::path(l.configHome);
    // A missing or unreadable file falls through to the Desktop default.
    if (std::ifstream in{config / "user-dirs.dirs", std::ios::binary}) {
        std::ostringstream text;
        text << in.rdbuf();
        if (auto dir = desktopDirFromUserDirs(text.str(), l.home))
            return *dir;
    }
    return (fs::path(l.home) / "Desktop").string();
}

std::string desktopFolder() { return desktopFolder(DesktopLookup::fromEnvironment()); }

std::optional<std::string> desktopDirFromUserDirs(const std::string& text, const std::string& home)
{
    static const std::string key = "XDG_DESKTOP_DIR";
    std::optional<std::string> found;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t i = line.find_first_not_of(" \t");
        // Leading blanks are skipped, and blanks may stand between the key and '='.
        // "XDG_DESKTOP_DIRX=" is rejected, because 'X' is not '='.
        if (i == std::string::npos || line.compare(i, key.size(), key) != 0)
            continue;
        i = line.find_first_not_of(" \t", i + key.size());
        if (i == std::string::npos || line[i] != '=')
            continue;
        ++i;
        // The value is shell text: double-quoted with backslash escapes, or a bare word.
        std::string value;
        if (i < line.size() && line[i] == '"') {
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                // A backslash takes the next character literally. A backslash at the end of the
                // line is kept as text, and the unclosed quote then drops the line.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    value += line[++i];
                } else if (line[i] == '"') {
                    closed = true;
                    break;
                } else {
                    value += line[i];
                }
            }
            if (!closed)
                continue;
        } else {
            // A bare word stops at a blank, a CR or a '#'.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '#')
                value += line[i++];
        }
        for (const char* var : {"$HOME", "${HOME}"}) {
            const std::string v = var;
            // $HOME is replaced only as a whole first component: "$HOME/Desktop" becomes home +
            // "/Desktop", while "$HOMEX" stays as written and is then rejected because it is not
            // absolute.
            if (value.compare(0, v.size(), v) == 0 && (value.size() == v.size() || value[v.size()] == '/')) {
                value = home + value.substr(v.size());
                break;
            }
        }
        if (!value.empty() && value.front() == '/')
            found = value; // the last assignment wins, as when the shell reads the file
    }
    return found;
}

std::optional<std::string> runUserDirProgram(const std::string& program)
{
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the child's standard output is a dup2 copy,
    // which does not carry that flag.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and standard error go to /dev/null, so the child cannot wait for input or
    // write to this process's terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("DESKTOP"), nullptr};
    pid_t pid = -1;
    const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string text;
    // One two-second deadline for the whole read; the time left is computed again on each pass.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{out[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
            timedOut = true;
            break;
        }
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error ends the loop.
        if (n <= 0)
            break;
        // Output past 64 KiB is no longer kept, but reading goes on, so the child is not blocked
        // by a full pipe.
        if (text.size() < 64 * 1024)
            text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A timeout, a death by signal or a non-zero exit status all give nullopt.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // Only the first line counts, or the whole text when there is no newline: "/home/u/Desktop\n"
    // gives "/home/u/Desktop".
    const std::string first = text.substr(0, text.find('\n'));
    if (first.empty())
        return std::nullopt;
    return first;
}

Launcher launcherFor(bool packageInstallation, const std::string& programPath, const std::string& installFolder)
{
    // A package installation uses bare names rather than paths for the command and the icon.
    if (packageInstallation)
        return {"vantaledo", "vantaledo"};
    // installFolder is joined by plain concatenation, so it must already end in a separator.
    return {programPath, installFolder + "vantaledo.svg"};
}

std::string desktopEntry(const std::string& programPath, const std::string& programFolder,
                         const std::string& description, const std::string& icon)
{
    // The Icon line is left out when icon is empty; Comment and Path are reduced to one line but
    // not quoted.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=ArdunVanta桌面端\n"
           "Comment=" + oneLine(description) + "\n"
           "Exec=" + execArgument(programPath) + "\n"
           "Path=" + oneLine(programFolder) + "\n" +
           (icon.empty() ? std::string() : "Icon=" + oneLine(icon) + "\n") +
           "Terminal=false\n";
}

std::string createDesktopShortcut(const std::string& desktopDir, const std::string& programPath,
                                  const std::string& programFolder, const std::string& description,
                                  const std::string& icon)
{
    std::error_code ec;
    // A failure here is not reported directly; a missing folder then shows up as the write failure
    // below.
    fs::create_directories(desktopDir, ec);
    fs::path target = fs::path(desktopDir) / ShortcutFileName;
    fs::path temp = target;
    // The entry is written to a temporary file and renamed, so an existing shortcut is replaced
    // whole and never left half-written.
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << desktopEntry(programPath, programFolder, description, icon);
        if (!out)
            throw Error("无法创建桌面快捷方式：" + target.string());
    }
    // Failing to set the bits is not reported. rename clears ec when it succeeds, so only a failed
    // rename throws.
    fs::permissions(temp, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
    fs::rename(temp, target, ec);
    if (ec)
        throw Error("无法创建桌面快捷方式：" + target.string());
    return target.string();
}

} // namespace vanta
