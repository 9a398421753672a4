// Time from starting a program until its first frame shows a colour in a part of the X screen,
// and what the program costs while it then waits.
//
// Usage: x_first_frame_watch [--idle=SECONDS] WIDTHxHEIGHT+X+Y RRGGBB SHARE PROGRAM [ARGUMENT...]
// Starts the program and reads that part of the root window back, without sleeping, until at
// least SHARE (0..1) of its pixels have the colour. Then, after a second to settle, it watches
// the program for SECONDS (default 0). Prints "FIRST-MS PEAK-KIB CPU-MS WAKES THREADS": the
// milliseconds from just before the start to the frame, the peak resident memory (VmHWM), and
// over the watched seconds the processor time and the number of times any of its threads ran,
// with the number of threads. The program is then ended with SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

struct Usage {
    double cpu_ms = 0;
    long long wakes = 0;
    int threads = 0;
};

// Summed over the threads: run time in ns and the number of times each was run.
Usage usageOf(pid_t pid) {
    Usage usage;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "schedstat");
        long long run = 0, waited = 0, slices = 0;
        if (stat >> run >> waited >> slices) {
            usage.cpu_ms += run / 1e6;
            usage.wakes += slices;
            ++usage.threads;
        }
    }
    return usage;
}

long peakKib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    double idle_s = 0;
    if (argc > 1 && std::strncmp(argv[1], "--idle=", 7) == 0) {
        idle_s = std::atof(argv[1] + 7);
        --argc;
        ++argv;
    }
    unsigned width = 0, height = 0;
    int x = 0, y = 0;
    unsigned long colour = 0;
    if (argc < 5 || std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &x, &y) != 4 ||
        std::sscanf(argv[2], "%lx", &colour) != 1) {
        std::fprintf(stderr,
                     "usage: %s [--idle=SECONDS] WIDTHxHEIGHT+X+Y RRGGBB SHARE PROGRAM "
                     "[ARGUMENT...]\n",
                     argv[0]);
        return 2;
    }
    const double share = std::atof(argv[3]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "x_first_frame_watch: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    const auto limit = t0 + std::chrono::seconds(20);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < limit) {
        XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        if (image == nullptr) {
            continue;
        }
        unsigned long matching = 0;
        for (unsigned row = 0; row < height; ++row) {
            for (unsigned column = 0; column < width; ++column) {
                matching += (XGetPixel(image, column, row) & 0xFFFFFF) == colour;
            }
        }
        XDestroyImage(image);
        found = matching >= share * width * height;
    }
    const auto t1 = std::chrono::steady_clock::now();
    Usage idle;
    long peak = -1;
    if (found) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const Usage before = usageOf(child);
        std::this_thread::sleep_for(std::chrono::duration<double>(idle_s));
        const Usage after = usageOf(child);
        idle.cpu_ms = after.cpu_ms - before.cpu_ms;
        idle.wakes = after.wakes - before.wakes;
        idle.threads = after.threads;
        peak = peakKib(child);
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (!found) {
        std::fprintf(stderr, "x_first_frame_watch: the colour never appeared\n");
        return 1;
    }
    std::printf("%.2f %ld %.3f %lld %d\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(), peak, idle.cpu_ms,
                idle.wakes, idle.threads);
    return 0;
}
