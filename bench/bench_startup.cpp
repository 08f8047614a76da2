// Start-up: the time from process start to the program's first frame, and its memory (PSS)
// once that frame shows, each against a bare Qt Widgets window (minimal_window) launched and
// detected the same way in the same run, so the detection's own delay cancels in the ratios.
// Aims: ratio_to_minimal at most 1.3, pss_ratio_to_minimal at most 1.6. Run as root, the PSS
// leaves out the sharing with other Qt programs on the machine (see memoryOf);
// pss_as_read_ratio_to_minimal is the plain reading.
//
// Every launch runs on a private Xvfb display (black root, no window manager) with a throw-away
// HOME and XDG folders and an unreachable session bus, so nothing of the machine's user is read
// or written; each program is killed once measured. The first frame is the moment the window
// with the expected title is mapped, viewable and holds painted (non-black) pixels.
#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr const char* programPath = VORNIX_BENCH_PROGRAM;
constexpr const char* minimalPath = VORNIX_BENCH_MINIMAL;

constexpr auto xvfbStartLimit = 15s;
constexpr auto firstFrameLimit = 60s;
constexpr auto windowGoneLimit = 10s;
// Memory is read a moment after the first frame, once the first paint's allocations are in.
constexpr auto settleBeforePss = 300ms;
constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;

double msBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each launch of the program is paired with a launch of the baseline right before or after it,
// so the median of the pairs' ratios holds up when the machine's load drifts during the run.
double pairedRatio(const std::vector<double>& program, const std::vector<double>& baseline)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size() && i < baseline.size(); ++i) {
        if (baseline[i] > 0)
            ratios.push_back(program[i] / baseline[i]);
    }
    return median(ratios);
}

std::string readTail(const fs::path& file, size_t limit = 400)
{
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > limit)
        text = "…" + text.substr(text.size() - limit);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::optional<std::string> findInPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty())
            continue;
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

class TempDir {
public:
    TempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/vornix-bench-startup-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_path = buffer.data();
    }
    ~TempDir()
    {
        if (m_path.empty())
            return;
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !m_path.empty(); }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// A child in its own process group, killed with everything it started when this goes away.
// It also dies with the benchmark, should the benchmark be killed first.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // Starts `argv[0]` with exactly `env`; output goes to `log`. `passFd`, when not -1, is handed
    // to the child as descriptor 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const fs::path& log, int passFd = -1)
    {
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (const auto& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const std::string logPath = log.string();
        const pid_t parent = ::getpid();

        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            // Only async-signal-safe calls from here on.
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(126);
            const int devNull = ::open("/dev/null", O_RDONLY);
            const int out = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (devNull < 0 || out < 0)
                ::_exit(126);
            ::dup2(devNull, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            if (passFd >= 0) {
                if (passFd == 3)
                    ::fcntl(3, F_SETFD, 0);
                else
                    ::dup2(passFd, 3);
            }
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::setpgid(pid, pid);
        m_pid = pid;
        return true;
    }

    pid_t pid() const { return m_pid; }

    // The exit status once the child has ended, without waiting.
    std::optional<int> exited()
    {
        if (m_pid <= 0)
            return m_status;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            m_pid = -1;
        }
        return m_status;
    }

    void stop(int signal = SIGKILL, std::chrono::milliseconds grace = 0ms)
    {
        if (m_pid <= 0)
            return;
        ::kill(-m_pid, signal);
        const auto until = Clock::now() + grace;
        while (signal != SIGKILL && Clock::now() < until) {
            if (exited())
                break;
            std::this_thread::sleep_for(5ms);
        }
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// The private display: Xvfb picks a free display number itself and reports it.
class VirtualDisplay {
public:
    ~VirtualDisplay()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.stop(SIGTERM, 3000ms);
    }

    std::string start(const fs::path& dir)
    {
        const auto xvfb = findInPath("Xvfb");
        if (!xvfb)
            return "Xvfb is not installed (Debian package xvfb); the start-up benchmark needs it";
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return "cannot create a pipe for Xvfb";
        const std::vector<std::string> argv{*xvfb, "-displayfd", "3", "-screen", "0",
            std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24",
            "-br", "-nolisten", "tcp", "-noreset"};
        std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin"};
        const bool started = m_server.start(argv, env, dir / "xvfb.log", fds[1]);
        ::close(fds[1]);
        if (!started) {
            ::close(fds[0]);
            return "cannot start Xvfb";
        }

        std::string number;
        const auto until = Clock::now() + xvfbStartLimit;
        while (number.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            pollfd p{fds[0], POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, int(left)) <= 0)
                break;
            char buffer[32];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, size_t(n));
        }
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos)
            return "Xvfb did not start: " + readTail(dir / "xvfb.log");
        m_name = ":" + number.substr(0, number.find('\n'));

        m_connection = xcb_connect(m_name.c_str(), nullptr);
        if (!m_connection || xcb_connection_has_error(m_connection))
            return "cannot connect to Xvfb on " + m_name;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Map and destroy notices of every top-level window.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_generic_error_t* error = xcb_request_check(m_connection,
            xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask));
        if (error) {
            std::free(error);
            return "cannot watch the windows of " + m_name;
        }
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
        return {};
    }

    const std::string& name() const { return m_name; }
    xcb_connection_t* connection() const { return m_connection; }
    xcb_window_t root() const { return m_root; }

    std::string title(xcb_window_t window)
    {
        for (const auto& [property, type] : {std::pair{m_netWmName, m_utf8}, std::pair{xcb_atom_t(XCB_ATOM_WM_NAME), xcb_atom_t(XCB_ATOM_STRING)}}) {
            auto* reply = xcb_get_property_reply(m_connection,
                xcb_get_property(m_connection, 0, window, property, type, 0, 256), nullptr);
            if (!reply)
                continue;
            const int length = xcb_get_property_value_length(reply);
            std::string text(static_cast<const char*>(xcb_get_property_value(reply)), size_t(std::max(length, 0)));
            std::free(reply);
            if (!text.empty())
                return text;
        }
        return {};
    }

    bool viewable(xcb_window_t window)
    {
        auto* reply = xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    struct Rect {
        int16_t x = 0, y = 0;
        uint16_t width = 0, height = 0;
    };

    // True when any pixel of the rectangles is not the black of the empty root. The requests
    // go out together, so a check costs one round trip.
    bool painted(xcb_drawable_t drawable, const std::vector<Rect>& rects)
    {
        std::vector<xcb_get_image_cookie_t> cookies;
        for (const Rect& r : rects)
            cookies.push_back(xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, r.x, r.y, r.width, r.height, 0x00FFFFFF));
        bool any = false;
        for (const auto cookie : cookies) {
            auto* reply = xcb_get_image_reply(m_connection, cookie, nullptr);
            if (!reply)
                continue;
            const uint8_t* data = xcb_get_image_data(reply);
            any = any || std::any_of(data, data + xcb_get_image_data_length(reply), [](uint8_t b) { return b != 0; });
            std::free(reply);
        }
        return any;
    }

    std::optional<Rect> geometry(xcb_window_t window)
    {
        auto* reply = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!reply)
            return std::nullopt;
        Rect g{reply->x, reply->y, reply->width, reply->height};
        std::free(reply);
        return g;
    }

    // Waits until the server has an event or `timeout` passes.
    void waitForEvents(std::chrono::milliseconds timeout)
    {
        pollfd p{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        ::poll(&p, 1, int(timeout.count()));
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    Child m_server;
    std::string m_name;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
};

struct Memory {
    double pssMiB = 0;       // with other Qt programs' mappings set aside, where that can be read
    double pssAsReadMiB = 0;
    double rssMiB = 0;
};

struct Subject {
    std::string label;
    std::string path;
    std::string title;
};

struct Measurement {
    double startupMs = 0;
    Memory memory;
    std::string error;
};

std::optional<Memory> rollupOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    std::optional<double> pss, rss;
    while (std::getline(in, line)) {
        if (line.rfind("Pss:", 0) == 0)
            pss = std::strtod(line.c_str() + 4, nullptr) / 1024.0;
        else if (line.rfind("Rss:", 0) == 0)
            rss = std::strtod(line.c_str() + 4, nullptr) / 1024.0;
    }
    if (!pss || !rss)
        return std::nullopt;
    return Memory{*pss, *pss, *rss};
}

// The address ranges of a process's mappings of files.
std::vector<std::pair<std::uint64_t, std::uint64_t>> fileRanges(pid_t pid, bool* mapsQt = nullptr)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        // "start-end perms offset dev inode path"
        std::istringstream fields(line);
        std::string range, perms, offset, dev, path;
        unsigned long long inode = 0;
        if (!(fields >> range >> perms >> offset >> dev >> inode) || inode == 0)
            continue;
        std::getline(fields, path);
        if (mapsQt && path.find("libQt6Core.so") != std::string::npos)
            *mapsQt = true;
        const auto dash = range.find('-');
        ranges.emplace_back(std::stoull(range.substr(0, dash), nullptr, 16), std::stoull(range.substr(dash + 1), nullptr, 16));
    }
    return ranges;
}

// The physical frames of a process's resident pages in `ranges` that are the files' own (page
// cache pages, not private copies), one entry per mapping of a page.
std::vector<std::uint64_t> fileFrames(pid_t pid, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges)
{
    std::vector<std::uint64_t> frames;
    const int pagemap = ::open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (pagemap < 0)
        return frames;
    const std::uint64_t page = std::uint64_t(sysconf(_SC_PAGESIZE));
    std::vector<std::uint64_t> entries;
    for (const auto& [start, end] : ranges) {
        entries.resize((end - start) / page);
        const ssize_t bytes = ::pread(pagemap, entries.data(), entries.size() * 8, off_t(start / page * 8));
        for (ssize_t i = 0; i < bytes / 8; ++i) {
            const std::uint64_t e = entries[size_t(i)];
            constexpr std::uint64_t present = 1ULL << 63, filePage = 1ULL << 61, frameBits = (1ULL << 55) - 1;
            if ((e & present) && (e & filePage) && (e & frameBits))
                frames.push_back(e & frameBits);
        }
    }
    ::close(pagemap);
    return frames;
}

// PSS divides each page among every process mapping it, so a launch's share of Qt's libraries,
// fonts and the C library falls with each other Qt program running on the machine: four idle
// bare windows beside the benchmark took the bare window's PSS from 22 to 8 MiB and the ratio
// from 1.52 to 2.68, with nothing in either program changed. Each of the launch's file pages is
// therefore counted at the share it would have without the other processes that map Qt. Reading
// physical frames needs root; elsewhere the PSS stays as read.
std::optional<Memory> memoryOf(pid_t pid)
{
    std::optional<Memory> memory = rollupOf(pid);
    if (!memory)
        return memory;
    const std::vector<std::uint64_t> own = fileFrames(pid, fileRanges(pid));
    const int counts = ::open("/proc/kpagecount", O_RDONLY | O_CLOEXEC);
    if (own.empty() || counts < 0) {
        if (counts >= 0)
            ::close(counts);
        return memory;
    }
    std::unordered_map<std::uint64_t, int> byOtherQt;  // frame -> mappings by other Qt programs
    for (const std::uint64_t frame : own)
        byOtherQt.emplace(frame, 0);
    for (const auto& entry : fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
        const std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t other = pid_t(std::stol(name));
        if (other == pid || other == ::getpid())
            continue;
        bool mapsQt = false;
        const auto ranges = fileRanges(other, &mapsQt);
        if (!mapsQt)
            continue;
        for (const std::uint64_t frame : fileFrames(other, ranges)) {
            if (const auto it = byOtherQt.find(frame); it != byOtherQt.end())
                ++it->second;
        }
    }
    const double pageMiB = double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
    double shift = 0;
    for (const std::uint64_t frame : own) {
        std::uint64_t mappings = 0;
        if (::pread(counts, &mappings, 8, off_t(frame * 8)) != 8 || mappings == 0)
            continue;
        const std::uint64_t without = std::max<std::uint64_t>(1, mappings - std::min<std::uint64_t>(mappings, std::uint64_t(byOtherQt[frame])));
        shift += pageMiB * (1.0 / double(without) - 1.0 / double(mappings));
    }
    ::close(counts);
    memory->pssMiB += shift;
    return memory;
}

// Qt paints the whole window on its first exposure, so a few full-width bands tell a painted
// window from an empty one at a fraction of the cost of reading all of it.
std::vector<VirtualDisplay::Rect> samplingBands(const VirtualDisplay::Rect& window)
{
    std::vector<VirtualDisplay::Rect> bands;
    for (int eighth : {1, 3, 5, 7})
        bands.push_back({0, int16_t(window.height * eighth / 8), window.width, 2});
    return bands;
}

class StartupRig {
public:
    std::string prepare()
    {
        for (const char* path : {programPath, minimalPath}) {
            if (::access(path, X_OK) != 0)
                return std::string(path) + " is not built (build the benchmarks target)";
        }
        if (!m_dir.ok())
            return "cannot create a temporary folder";
        const fs::path root = m_dir.path();
        for (const char* sub : {"home", "config", "data", "cache", "state", "runtime", "tmp", "logs"})
            fs::create_directories(root / sub);
        ::chmod((root / "runtime").c_str(), 0700);

        if (std::string error = m_display.start(root); !error.empty())
            return error;

        const char* path = std::getenv("PATH");
        m_env = {
            "PATH=" + std::string(path ? path : "/usr/local/bin:/usr/bin:/bin"),
            "HOME=" + (root / "home").string(),
            "XDG_CONFIG_HOME=" + (root / "config").string(),
            "XDG_DATA_HOME=" + (root / "data").string(),
            "XDG_CACHE_HOME=" + (root / "cache").string(),
            "XDG_STATE_HOME=" + (root / "state").string(),
            "XDG_RUNTIME_DIR=" + (root / "runtime").string(),
            "TMPDIR=" + (root / "tmp").string(),
            "DISPLAY=" + m_display.name(),
            "QT_QPA_PLATFORM=xcb",
            // No session bus: the user's keyring stays untouched and nothing autolaunches one.
            "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (root / "runtime" / "no-bus").string(),
            "LANG=C.UTF-8",
        };
        if (const char* libraries = std::getenv("LD_LIBRARY_PATH"))
            m_env.push_back("LD_LIBRARY_PATH=" + std::string(libraries));
        return {};
    }

    Measurement launch(const Subject& subject)
    {
        Measurement m;
        if (std::string error = waitForEmptyScreen(); !error.empty()) {
            m.error = error;
            return m;
        }
        const fs::path log = m_dir.path() / "logs" / (subject.label + "-" + std::to_string(++m_launches) + ".log");
        Child child;
        const auto started = Clock::now();
        if (!child.start({subject.path}, m_env, log)) {
            m.error = "cannot start " + subject.path;
            return m;
        }

        auto* c = m_display.connection();
        std::vector<xcb_window_t> mapped;
        std::optional<xcb_window_t> window;
        std::optional<VirtualDisplay::Rect> area;
        std::vector<VirtualDisplay::Rect> bands;
        const auto until = started + firstFrameLimit;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY)
                    mapped.push_back(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
                std::free(event);
            }
            if (xcb_connection_has_error(c)) {
                m.error = "lost the connection to Xvfb";
                return m;
            }
            if (!window) {
                for (xcb_window_t w : mapped) {
                    if (m_display.title(w) == subject.title) {
                        window = w;
                        break;
                    }
                }
            }
            if (window && m_display.viewable(*window)) {
                if (!area) {
                    area = m_display.geometry(*window);
                    if (area)
                        bands = samplingBands(*area);
                }
                if (area && m_display.painted(*window, bands)) {
                    m.startupMs = msBetween(started, Clock::now());
                    break;
                }
            }
            if (const auto code = child.exited()) {
                m.error = subject.label + " ended with code " + std::to_string(*code) + " before its first frame: " + readTail(log);
                return m;
            }
            if (Clock::now() > until) {
                m.error = subject.label + " showed no window titled \"" + subject.title + "\" within "
                    + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(firstFrameLimit).count()) + " s: " + readTail(log);
                return m;
            }
            // Mapping is announced by an event; painting is polled.
            m_display.waitForEvents(window ? 1ms : 5ms);
        }

        std::this_thread::sleep_for(settleBeforePss);
        const auto memory = memoryOf(child.pid());
        child.stop();
        if (!memory) {
            m.error = "cannot read the memory of " + subject.label;
            return m;
        }
        m.memory = *memory;
        m_lastArea = area;
        return m;
    }

private:
    // The next launch must not find the last one's pixels where its window will appear.
    std::string waitForEmptyScreen()
    {
        if (!m_lastArea)
            return {};
        const auto until = Clock::now() + windowGoneLimit;
        auto* c = m_display.connection();
        while (m_display.painted(m_display.root(), {*m_lastArea})) {
            if (Clock::now() > until)
                return "the last window did not go away";
            m_display.waitForEvents(5ms);
            while (xcb_generic_event_t* event = xcb_poll_for_event(c))
                std::free(event);
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c))
            std::free(event);
        return {};
    }

    TempDir m_dir;
    VirtualDisplay m_display;
    std::vector<std::string> m_env;
    std::optional<VirtualDisplay::Rect> m_lastArea;
    int m_launches = 0;
};

void BM_StartupToFirstFrame(benchmark::State& state)
{
    StartupRig rig;
    if (std::string error = rig.prepare(); !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Subject program{"vornix", programPath, "Vornix"};
    const Subject minimal{"minimal", minimalPath, "Minimal"};

    // One launch of each, untimed, so both start from warm file caches.
    for (const Subject* s : {&minimal, &program}) {
        if (const Measurement m = rig.launch(*s); !m.error.empty()) {
            state.SkipWithError(m.error.c_str());
            return;
        }
    }

    std::vector<double> programMs, minimalMs, programPss, minimalPss, programRss, minimalRss, programPssRead, minimalPssRead;
    bool programFirst = true;
    for (auto _ : state) {
        // Alternating the order keeps either one from always following the other.
        Measurement p, m;
        if (programFirst) {
            p = rig.launch(program);
            if (p.error.empty())
                m = rig.launch(minimal);
        } else {
            m = rig.launch(minimal);
            if (m.error.empty())
                p = rig.launch(program);
        }
        programFirst = !programFirst;
        const std::string& error = !p.error.empty() ? p.error : m.error;
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(p.startupMs / 1000.0);
        programMs.push_back(p.startupMs);
        minimalMs.push_back(m.startupMs);
        programPss.push_back(p.memory.pssMiB);
        minimalPss.push_back(m.memory.pssMiB);
        programPssRead.push_back(p.memory.pssAsReadMiB);
        minimalPssRead.push_back(m.memory.pssAsReadMiB);
        programRss.push_back(p.memory.rssMiB);
        minimalRss.push_back(m.memory.rssMiB);
    }
    if (programMs.empty())
        return;

    const double pMs = median(programMs), mMs = median(minimalMs);
    const double pPss = median(programPss), mPss = median(minimalPss);
    state.counters["vornix_ms"] = pMs;
    state.counters["minimal_ms"] = mMs;
    state.counters["ratio_to_minimal"] = pairedRatio(programMs, minimalMs);
    state.counters["vornix_pss_mib"] = pPss;
    state.counters["minimal_pss_mib"] = mPss;
    state.counters["pss_ratio_to_minimal"] = pairedRatio(programPss, minimalPss);
    state.counters["pss_as_read_ratio_to_minimal"] = pairedRatio(programPssRead, minimalPssRead);
    // RSS counts every page in full, whoever else maps it, and backs the PSS figures up.
    const double pRss = median(programRss), mRss = median(minimalRss);
    state.counters["vornix_rss_mib"] = pRss;
    state.counters["minimal_rss_mib"] = mRss;
    state.counters["rss_ratio_to_minimal"] = pairedRatio(programRss, minimalRss);
    state.SetLabel("medians of " + std::to_string(programMs.size()) + " launch pairs");
}

}

BENCHMARK(BM_StartupToFirstFrame)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
