// Time from starting a program until its first frame shows a colour in a part of the X screen.
//
// Usage: x_first_frame_watch WIDTHxHEIGHT+X+Y RRGGBB SHARE PROGRAM [ARGUMENT...]
// Starts the program and reads that part of the root window back, without sleeping, until at
// least SHARE (0..1) of its pixels have the colour; prints the milliseconds from just before the
// start. The program is then ended with SIGTERM.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    unsigned width = 0, height = 0;
    int x = 0, y = 0;
    unsigned long colour = 0;
    if (argc < 5 || std::sscanf(argv[1], "%ux%u+%d+%d", &width, &height, &x, &y) != 4 ||
        std::sscanf(argv[2], "%lx", &colour) != 1) {
        std::fprintf(stderr, "usage: %s WIDTHxHEIGHT+X+Y RRGGBB SHARE PROGRAM [ARGUMENT...]\n",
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
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XCloseDisplay(display);
    if (!found) {
        std::fprintf(stderr, "x_first_frame_watch: the colour never appeared\n");
        return 1;
    }
    std::printf("%.2f\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    return 0;
}
