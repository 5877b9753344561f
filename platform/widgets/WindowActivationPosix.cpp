// SPDX-License-Identifier: GPL-3.0-or-later
// On Wayland a window takes the focus only with an activation token
// (xdg-activation-v1) and asks for attention with a token of its own, which
// the desktop does not let it take the focus with; on X11 a startup
// notification id ends the launch feedback and the window manager raises.
#include "platform/widgets/WindowActivation.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <dlfcn.h>
#include <wayland-client-core.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// libwayland-client is opened when a token is first asked for, never linked:
// linked, it would be loaded at every start on X11 too, for this one use.
struct WaylandClient {
    decltype(&::wl_display_connect) displayConnect;
    decltype(&::wl_display_roundtrip) displayRoundtrip;
    decltype(&::wl_display_disconnect) displayDisconnect;
    decltype(&::wl_proxy_marshal_flags) proxyMarshalFlags;
    decltype(&::wl_proxy_add_listener) proxyAddListener;
    decltype(&::wl_proxy_destroy) proxyDestroy;
    decltype(&::wl_proxy_get_version) proxyGetVersion;
    const wl_interface* registryInterface;
};

// Null until opened, and where the library or one of its symbols is missing.
const WaylandClient* wayland = nullptr;

template <typename T> bool look(void* library, T& to, const char* name) {
    to = reinterpret_cast<T>(dlsym(library, name));
    return to != nullptr;
}

const WaylandClient* openWayland() {
    static const std::optional<WaylandClient> client = []() -> std::optional<WaylandClient> {
        void* library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
        WaylandClient c{};
        if (library && look(library, c.displayConnect, "wl_display_connect") &&
            look(library, c.displayRoundtrip, "wl_display_roundtrip") &&
            look(library, c.displayDisconnect, "wl_display_disconnect") &&
            look(library, c.proxyMarshalFlags, "wl_proxy_marshal_flags") &&
            look(library, c.proxyAddListener, "wl_proxy_add_listener") &&
            look(library, c.proxyDestroy, "wl_proxy_destroy") &&
            look(library, c.proxyGetVersion, "wl_proxy_get_version") &&
            look(library, c.registryInterface, "wl_registry_interface"))
            return c;
        return std::nullopt;
    }();
    return client ? &*client : nullptr;
}

} // namespace

// The requests, generated inline, call libwayland through the pointers above
// (all but wl_display_get_registry, which names a variable of the library's).
#define wl_proxy_marshal_flags wayland->proxyMarshalFlags
#define wl_proxy_add_listener wayland->proxyAddListener
#define wl_proxy_destroy wayland->proxyDestroy
#define wl_proxy_get_version wayland->proxyGetVersion
#include "xdg-activation-v1-client-protocol.h"
#include <wayland-client-protocol.h>
#undef wl_proxy_marshal_flags
#undef wl_proxy_add_listener
#undef wl_proxy_destroy
#undef wl_proxy_get_version

// The protocol's tables (compiled with these names for libwayland's wl_seat
// and wl_surface) point at those interfaces only for the object arguments of
// requests sent nowhere here (activate, set_serial, set_surface); libwayland
// would read no more than their names.
namespace {
constexpr wl_interface standIn(const char* name) {
    return {name, 1, 0, nullptr, 0, nullptr};
}
} // namespace
extern "C" const wl_interface frasalinda_wl_seat_interface = standIn("wl_seat");
extern "C" const wl_interface frasalinda_wl_surface_interface = standIn("wl_surface");

namespace platform::activation {

namespace {

bool onWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// Ends the launch feedback of the start that sent the id ("remove" message of
// the startup-notification protocol), so the desktop stops its busy cursor.
void completeStartup(const QByteArray& id) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    QByteArray quoted = id;
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    const QByteArray message = "remove: ID=\"" + quoted + "\"";
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto atom = [connection](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    const xcb_atom_t begin = atom("_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom("_NET_STARTUP_INFO");
    // The protocol sends the message from a window of the sender's.
    const xcb_window_t sender = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, sender, screen->root, -100, -100, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    // Twenty bytes an event, the terminating NUL included.
    const int length = message.size() + 1;
    for (int offset = 0; offset < length; offset += 20) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 8;
        event.window = sender;
        event.type = offset == 0 ? begin : more;
        std::memcpy(event.data.data8, message.constData() + offset,
                    static_cast<size_t>(std::min(20, length - offset)));
        xcb_send_event(connection, 0, screen->root, XCB_EVENT_MASK_PROPERTY_CHANGE,
                       reinterpret_cast<const char*>(&event));
    }
    xcb_destroy_window(connection, sender);
    xcb_flush(connection);
}

// A token asked for on a connection of our own, with no input event behind it:
// the desktop may mark the window with it, but not give it the focus.
struct TokenRequest {
    xdg_activation_v1* activation = nullptr;
    std::string token;
    bool done = false;
};

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0)
        static_cast<TokenRequest*>(data)->activation = static_cast<xdg_activation_v1*>(
            wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
}
void globalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registryListener = {global, globalRemove};

void tokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    auto* request = static_cast<TokenRequest*>(data);
    request->token = token;
    request->done = true;
}
const xdg_activation_token_v1_listener tokenListener = {tokenDone};

QByteArray attentionToken() {
    wayland = openWayland();
    if (!wayland)
        return {};
    wl_display* display = wayland->displayConnect(nullptr);
    if (!display)
        return {};
    TokenRequest request;
    auto* const displayProxy = reinterpret_cast<wl_proxy*>(display);
    auto* registry = reinterpret_cast<wl_registry*>(wayland->proxyMarshalFlags(
        displayProxy, WL_DISPLAY_GET_REGISTRY, wayland->registryInterface,
        wayland->proxyGetVersion(displayProxy), 0, nullptr));
    wl_registry_add_listener(registry, &registryListener, &request);
    wayland->displayRoundtrip(display);
    if (request.activation) {
        xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(request.activation);
        xdg_activation_token_v1_add_listener(token, &tokenListener, &request);
        const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
        if (!appId.isEmpty())
            xdg_activation_token_v1_set_app_id(token, appId.constData());
        xdg_activation_token_v1_commit(token);
        while (!request.done && wayland->displayRoundtrip(display) >= 0) {
        }
        xdg_activation_token_v1_destroy(token);
        xdg_activation_v1_destroy(request.activation);
    }
    wl_registry_destroy(registry);
    wayland->displayDisconnect(display);
    return QByteArray::fromStdString(request.token);
}

} // namespace

bool useToken(const QByteArray& token) {
    if (onWayland()) {
        // Qt's Wayland plugin activates with the token it finds here, and
        // clears it; without one it must not use a stale token of our own start.
        if (token.isEmpty())
            qunsetenv("XDG_ACTIVATION_TOKEN");
        else
            qputenv("XDG_ACTIVATION_TOKEN", token);
        return !token.isEmpty();
    }
    if (!token.isEmpty())
        completeStartup(token);
    return true;
}

void askForAttention(QWidget* window) {
    if (onWayland()) {
        const QByteArray token = attentionToken();
        if (token.isEmpty())
            return;
        qputenv("XDG_ACTIVATION_TOKEN", token);
        window->activateWindow();
        return;
    }
    QApplication::alert(window);
}

} // namespace platform::activation
