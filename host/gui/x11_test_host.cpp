/*
 * Starts a private Xvfb server and opens a 600 by 600 window on it, to stand in for a plug-in host
 * in tests. The constructor forks the server, reads the display number it picked from a pipe,
 * exports it as DISPLAY and connects; if a step fails, reason_ tells why and connection_ is not
 * set. The other methods test connection_ first, then change windows, inject input through XTEST
 * or read back geometry and pixels. Changes and input end in sync(), so the server has handled
 * them when the call returns. The destructor disconnects, stops the server and reaps it.
 */
#include "host/gui/x11_test_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace korval {

namespace {

// The connection is kept as an untyped pointer; this gives it its xcb type back.
xcb_connection_t* conn(void* p) { return static_cast<xcb_connection_t*>(p); }

// The first path that can be executed wins; path stays untouched when there is none.
bool findXvfb(std::string& path) {
  for (const char* candidate : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"}) {
    if (access(candidate, X_OK) == 0) {
      path = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

X11TestHost::X11TestHost() {
  std::string xvfb;
  if (!findXvfb(xvfb)) {
    reason_ = "Xvfb is not installed (Debian package xvfb)";
    return;
  }
  // The server inherits the write end through fork and exec and reports its display number there.
  int fds[2];
  if (pipe(fds) != 0) {
    reason_ = "no pipe for -displayfd";
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    int devnull = open("/dev/null", O_RDWR);
    // Keeps the server's own messages out of the test output.
    if (devnull >= 0) {
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    std::string fd = std::to_string(fds[1]);
    execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
          "1280x1200x24", static_cast<char*>(nullptr));
    // Reached only if execl failed. _exit leaves out the exit handlers and buffered output that
    // the child copied from the test process.
    _exit(127);
  }
  // The parent must drop its write end: otherwise a server that dies early gives no end of file,
  // and the read below waits out its timeout.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    reason_ = "fork failed";
    return;
  }
  // Stored before the remaining steps, so that the destructor also stops a server that could not
  // be used.
  serverPid_ = pid;
  // Xvfb writes the display number it chose once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 10 seconds apply to each wait, not to the whole number. Reading ends at the newline, at
  // end of file or on timeout; the bytes "99\n" give the display ":99".
  while (poll(&p, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    reason_ = "Xvfb did not report a display";
    return;
  }
  std::string display = ":" + number;
  // Changes the whole process: a later xcb_connect(nullptr), as in the X11 window, reaches this
  // server.
  setenv("DISPLAY", display.c_str(), 1);
  xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
  if (xcb_connection_has_error(c)) {
    // A failed connection object still has to be released.
    xcb_disconnect(c);
    reason_ = "cannot connect to " + display;
    return;
  }
  connection_ = c;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  root_ = screen->root;
  xcb_window_t w = xcb_generate_id(c);
  std::uint32_t values[] = {0x303030, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 600, 600, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  xcb_map_window(c, w);
  window_ = w;
  // After this the window exists on the server, and other connections can use its id as a parent.
  sync();
}

X11TestHost::~X11TestHost() {
  // The client leaves before its server is stopped; waitpid then keeps the ended process from
  // staying as a zombie.
  if (connection_) xcb_disconnect(conn(connection_));
  if (serverPid_ > 0) {
    kill(serverPid_, SIGTERM);
    int status = 0;
    waitpid(serverPid_, &status, 0);
  }
}

// Requests of one connection are handled in order, so an answer to this harmless question proves
// that the earlier ones are done. It does not show that another client has read its events yet.
void X11TestHost::sync() const {
  if (!connection_) return;
  std::free(xcb_get_input_focus_reply(conn(connection_), xcb_get_input_focus(conn(connection_)),
                                      nullptr));
}

// -1 means no connection or no such window, while 0 is a window without children.
int X11TestHost::childCount(std::uintptr_t window) const {
  if (!connection_) return -1;
  xcb_query_tree_reply_t* r = xcb_query_tree_reply(
      conn(connection_), xcb_query_tree(conn(connection_), static_cast<xcb_window_t>(window)),
      nullptr);
  if (!r) return -1;
  int n = xcb_query_tree_children_length(r);
  std::free(r);
  return n;
}

// The server lists children from the bottom of the stack upwards, so this is the lowest one. 0
// means none, or a failed query.
std::uintptr_t X11TestHost::firstChild(std::uintptr_t window) const {
  if (!connection_) return 0;
  xcb_query_tree_reply_t* r = xcb_query_tree_reply(
      conn(connection_), xcb_query_tree(conn(connection_), static_cast<xcb_window_t>(window)),
      nullptr);
  if (!r) return 0;
  std::uintptr_t child = xcb_query_tree_children_length(r) > 0 ? xcb_query_tree_children(r)[0] : 0;
  std::free(r);
  return child;
}

// Replaces the whole property, which x11ResourceDpi() reads on its next call. True says that the
// request was sent, not that the server accepted it.
bool X11TestHost::setResources(const std::string& text) {
  if (!connection_) return false;
  xcb_change_property(conn(connection_), XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(root_),
                      XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
  xcb_flush(conn(connection_));
  sync();
  return true;
}

bool X11TestHost::resizeWindow(int width, int height) {
  if (!connection_) return false;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height)};
  xcb_configure_window(conn(connection_), static_cast<xcb_window_t>(window_),
                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  xcb_flush(conn(connection_));
  sync();
  return true;
}

// width and height are written only on success.
bool X11TestHost::geometry(std::uintptr_t window, int& width, int& height) const {
  if (!connection_) return false;
  xcb_get_geometry_reply_t* r = xcb_get_geometry_reply(
      conn(connection_), xcb_get_geometry(conn(connection_), static_cast<xcb_drawable_t>(window)),
      nullptr);
  if (!r) return false;
  width = r->width;
  height = r->height;
  std::free(r);
  return true;
}

// The failure value cannot be mistaken for a pixel, because pixels() clears the top byte.
std::uint32_t X11TestHost::pixel(std::uintptr_t window, int x, int y) const {
  const std::vector<std::uint32_t> one = pixels(window, x, y, 1, 1);
  return one.empty() ? 0xFFFFFFFFu : one[0];
}

// Returns the pixels row by row, or nothing on failure. The server refuses an area that reaches
// outside the window.
std::vector<std::uint32_t> X11TestHost::pixels(std::uintptr_t window, int x, int y, int width,
                                               int height) const {
  if (!connection_ || width <= 0 || height <= 0) return {};
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      conn(connection_),
      xcb_get_image(conn(connection_), XCB_IMAGE_FORMAT_Z_PIXMAP,
                    static_cast<xcb_drawable_t>(window), static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height), 0xFFFFFFFFu),
      nullptr);
  if (!r) return {};
  // The test server runs at depth 24 with 32 bits a pixel, rows unpadded.
  std::vector<std::uint32_t> values;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // A 10 by 5 area needs 200 bytes; a shorter answer leaves the result empty and is not read past
  // its end.
  if (static_cast<std::size_t>(xcb_get_image_data_length(r)) >= count * 4) {
    values.resize(count);
    std::memcpy(values.data(), xcb_get_image_data(r), count * 4);
    // The top byte carries no colour at depth 24, so it is cleared to make values comparable.
    for (std::uint32_t& v : values) v &= 0xFFFFFFu;
  }
  std::free(r);
  return values;
}

// The position is relative to the root window, not to the test window.
bool X11TestHost::moveTo(int x, int y) {
  if (!connection_) return false;
  xcb_test_fake_input(conn(connection_), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME,
                      static_cast<xcb_window_t>(root_), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 0);
  sync();
  return true;
}

// Acts wherever the pointer is, so call moveTo() first. The button stays down until release(),
// which allows drags.
bool X11TestHost::press(int button) {
  if (!connection_) return false;
  xcb_test_fake_input(conn(connection_), XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button),
                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
  return true;
}

bool X11TestHost::release(int button) {
  if (!connection_) return false;
  xcb_test_fake_input(conn(connection_), XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button),
                      XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
  return true;
}

bool X11TestHost::key(int keycode, bool down) {
  // Also refuses the 0 that keycodeOf() returns for a symbol it did not find.
  if (!connection_ || keycode <= 0) return false;
  xcb_test_fake_input(conn(connection_), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE,
                      static_cast<std::uint8_t>(keycode), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  sync();
  return true;
}

int X11TestHost::keycodeOf(std::uint32_t keysym) const {
  if (!connection_) return 0;
  xcb_connection_t* c = conn(connection_);
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_keycode_t first = setup->min_keycode;
  // Both ends count: keycodes 8 to 255 make 248.
  std::uint8_t count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
  xcb_get_keyboard_mapping_reply_t* r =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, first, count), nullptr);
  if (!r) return 0;
  int found = 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
  int per = r->keysyms_per_keycode;
  // The table has one row of per symbols for each keycode. With per 7 and first 8, index 15 is row
  // 2, column 1, so the keycode is 10. The first match ends both loops.
  for (int k = 0; k < count && !found; ++k)
    for (int i = 0; i < per; ++i)
      if (syms[k * per + i] == keysym) {
        found = first + k;
        break;
      }
  std::free(r);
  return found;
}

// Sends move, press and release in this order with a single sync() at the end.
bool X11TestHost::click(int x, int y, int button) {
  if (!connection_) return false;
  xcb_connection_t* c = conn(connection_);
  xcb_window_t root = static_cast<xcb_window_t>(root_);
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), 0);
  xcb_test_fake_input(c, XCB_BUTTON_PRESS, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  xcb_test_fake_input(c, XCB_BUTTON_RELEASE, static_cast<std::uint8_t>(button), XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  sync();
  return true;
}

}  // namespace korval
