// SPDX-License-Identifier: GPL-3.0-or-later
// An activation token asked of a Wayland compositor as a launcher asks for
// one, and a token used up as a program uses it, for the Wayland scenarios:
//
//   e2e-activation SOCKET token APP_ID   prints a new token (xdg-activation-v1)
//   e2e-activation SOCKET spend TOKEN    activates a bare surface of its own
//                                        with the token: a good one is used up
//
// The requests and events are libwayland-client's, from the code that
// wayland-scanner generates from the protocol file.
#include "xdg-activation-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Globals {
    wl_compositor* compositor = nullptr;
    xdg_activation_v1* activation = nullptr;
};

void announced(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        globals->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    else if (std::strcmp(interface, wl_compositor_interface.name) == 0)
        globals->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
}

void withdrawn(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{announced, withdrawn};

void tokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token;
}

const xdg_activation_token_v1_listener tokenListener{tokenDone};

int failed(wl_display* display, const char* what) {
    std::fprintf(stderr, "e2e-activation: %s (Wayland error %d)\n", what,
                 wl_display_get_error(display));
    wl_display_disconnect(display);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool token = argc == 4 && std::strcmp(argv[2], "token") == 0;
    const bool spend = argc == 4 && std::strcmp(argv[2], "spend") == 0;
    if (!token && !spend) {
        std::fprintf(stderr, "usage: e2e-activation SOCKET token APP_ID | SOCKET spend TOKEN\n");
        return 2;
    }
    wl_display* display = wl_display_connect(argv[1]);
    if (display == nullptr) {
        std::perror("e2e-activation: cannot connect to the compositor");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    if (wl_display_roundtrip(display) < 0)
        return failed(display, "the compositor's globals");
    if (globals.activation == nullptr || globals.compositor == nullptr)
        return failed(display, "the compositor offers no xdg_activation_v1 or wl_compositor");

    if (token) {
        std::string given;
        xdg_activation_token_v1* request =
            xdg_activation_v1_get_activation_token(globals.activation);
        xdg_activation_token_v1_add_listener(request, &tokenListener, &given);
        xdg_activation_token_v1_set_app_id(request, argv[3]);
        xdg_activation_token_v1_commit(request);
        while (given.empty())
            if (wl_display_dispatch(display) < 0)
                return failed(display, "the token");
        std::printf("%s\n", given.c_str());
        xdg_activation_token_v1_destroy(request);
    } else {
        // The compositor says nothing to the client either way.
        wl_surface* surface = wl_compositor_create_surface(globals.compositor);
        xdg_activation_v1_activate(globals.activation, argv[3], surface);
        if (wl_display_roundtrip(display) < 0)
            return failed(display, "the activation");
        wl_surface_destroy(surface);
    }
    xdg_activation_v1_destroy(globals.activation);
    wl_compositor_destroy(globals.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
