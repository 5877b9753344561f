// SPDX-License-Identifier: GPL-3.0-or-later
// startup_probe TITLE SETTLE_MS PROGRAM [ARGUMENTS...]
//
// Starts PROGRAM and prints, on one line, the milliseconds from just before
// the fork to the MapNotify of a top-level window named exactly TITLE, the
// program's peak resident memory in KiB and the CPU milliseconds it used
// (user + system; both from wait4, the figures /usr/bin/time reports). After the map it lets the
// program run SETTLE_MS more (its first paint) and then ends it with SIGTERM. Needs an X server
// without a window manager (Xvfb), so that top-level windows are the root window's children. Exits
// 1, saying why, when no such window appears within 60 seconds.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A window can go away between its MapNotify and our question about its name.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

bool named(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TITLE SETTLE_MS PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const char* title = argv[1];
    const int settle = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::fprintf(stderr, "startup_probe: cannot run %s: %s\n", argv[3], std::strerror(errno));
        _exit(127);
    }

    double mapped = -1;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    while (mapped < 0 && now() - start < 60000) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && named(display, event.xmap.window, title)) {
                mapped = now() - start;
                break;
            }
        }
        if (mapped >= 0 || waitpid(child, nullptr, WNOHANG) == child)
            break;
        poll(&connection, 1, 50);
    }

    if (mapped >= 0 && settle > 0)
        usleep(static_cast<useconds_t>(settle) * 1000);
    kill(child, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    XCloseDisplay(display);
    if (mapped < 0) {
        std::fprintf(stderr, "startup_probe: no window named \"%s\" was mapped\n", title);
        return 1;
    }
    const double cpu =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    std::printf("%.2f %ld %.1f\n", mapped, usage.ru_maxrss, cpu);
    return 0;
}
