// How long a window's event loop keeps away, seen from outside: sends the window
// _NET_WM_PING over and over and prints how long each answer took. A Qt window answers
// the ping from its GUI thread's event loop, so a long answer is a long step of that loop,
// whichever build of the client it is.
//
//     loop_probe WINDOW-ID SECONDS
//
// Prints one line per ping, "SENT_MS LATENCY_MS" (milliseconds since the probe started),
// and "lost SENT_MS" for a ping that got no answer within a minute.

#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: loop_probe WINDOW-ID SECONDS\n");
        return 2;
    }
    const auto window = xcb_window_t(std::stoul(argv[1], nullptr, 0));
    const double seconds = std::stod(argv[2]);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "loop_probe: no X display\n");
        return 1;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The answer goes to the root window, to whoever listens to its structure (Qt's mask).
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t protocols = atom(connection, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(connection, "_NET_WM_PING");
    xcb_flush(connection);

    const Clock::time_point start = Clock::now();
    std::uint32_t serial = 1;
    while (since(start) < seconds * 1000) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = protocols;
        event.data.data32[0] = ping;
        event.data.data32[1] = ++serial; // stands for the time stamp: echoed back
        event.data.data32[2] = window;
        const double sent = since(start);
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);

        bool answered = false;
        while (!answered && since(start) - sent < 60000) {
            while (xcb_generic_event_t* got = xcb_poll_for_event(connection)) {
                if ((got->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* reply = reinterpret_cast<const xcb_client_message_event_t*>(got);
                    if (reply->data.data32[0] == ping && reply->data.data32[1] == serial)
                        answered = true;
                }
                std::free(got);
            }
            if (xcb_connection_has_error(connection))
                return 1;
            if (!answered) {
                pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
                ::poll(&fd, 1, 5);
            }
        }
        if (answered)
            std::printf("%.1f %.1f\n", sent, since(start) - sent);
        else
            std::printf("lost %.1f\n", sent);
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    xcb_disconnect(connection);
    return 0;
}
