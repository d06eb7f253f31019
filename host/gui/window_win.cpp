// The Win32 back end: a child window of the host's HWND. Its window
// procedure only queues what happened; the frame takes the queue in its
// idle call, which also dispatches whatever is waiting for this window, so
// that a host that pumps its messages late still gets a live editor.
// Nothing here waits: no modal loops, no capture loops.
#include <windows.h>
#include <windowsx.h>

#include <cstring>
#include <deque>
#include <iterator>
#include <vector>

#include "host/gui/platform.h"

namespace korval {

namespace {

constexpr const char* kClassName = "KORVALKitWindow";

// The system cursors for the kit's cursor numbers 1..6: wait, move, then
// the sizing arrows (horizontal, vertical, the two diagonals).
const LPCSTR kCursors[] = {IDC_ARROW,  IDC_WAIT,     IDC_SIZEALL, IDC_SIZEWE,
                           IDC_SIZENS, IDC_SIZENESW, IDC_SIZENWSE};

int liveModifiers() {
  int m = 0;
  if (GetKeyState(VK_SHIFT) < 0) m |= kShift;
  if (GetKeyState(VK_CONTROL) < 0) m |= kControl;
  if (GetKeyState(VK_MENU) < 0) m |= kAlt;
  return m;
}

// The MK_ bits of a mouse message, with the Alt key (which they leave out).
int buttonsFromWParam(WPARAM w) {
  int b = 0;
  if (w & MK_LBUTTON) b |= kLButton;
  if (w & MK_MBUTTON) b |= kMButton;
  if (w & MK_RBUTTON) b |= kRButton;
  if (w & MK_SHIFT) b |= kShift;
  if (w & MK_CONTROL) b |= kControl;
  if (GetKeyState(VK_MENU) < 0) b |= kAlt;
  return b;
}

int virtualKeyOf(WPARAM vk, LPARAM l) {
  switch (vk) {
    case VK_BACK:
      return kKeyBack;
    case VK_TAB:
      return kKeyTab;
    case VK_RETURN:
      // The keypad's Enter is the extended Return.
      return (l & (1 << 24)) ? kKeyEnter : kKeyReturn;
    case VK_ESCAPE:
      return kKeyEscape;
    case VK_END:
      return kKeyEnd;
    case VK_HOME:
      return kKeyHome;
    case VK_LEFT:
      return kKeyLeft;
    case VK_UP:
      return kKeyUp;
    case VK_RIGHT:
      return kKeyRight;
    case VK_DOWN:
      return kKeyDown;
    case VK_DELETE:
      return kKeyDelete;
    default:
      return kKeyNone;
  }
}

HINSTANCE moduleHandle() {
  HMODULE module = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&moduleHandle), &module);
  return module;
}

// The class lives while a window of it does: a plug-in module can be
// unloaded between editors, and a class left behind would point into it.
int windowCount = 0;

class Win32Window;
LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l);

class Win32Window : public PlatformWindow {
 public:
  Win32Window(std::uintptr_t parent, int width, int height)
      : parent_(reinterpret_cast<HWND>(parent)), width_(width), height_(height) {
    if (!parent_ || !IsWindow(parent_)) return;
    HINSTANCE instance = moduleHandle();
    if (windowCount == 0) {
      WNDCLASSA wc{};
      // No CS_DBLCLKS: the frame tells double clicks itself, by the time
      // doubleClickTime() answers.
      wc.lpfnWndProc = windowProcedure;
      wc.hInstance = instance;
      wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
      wc.lpszClassName = kClassName;
      if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return;
    }
    ++windowCount;
    counted_ = true;
    hwnd_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                            height, parent_, nullptr, instance, this);
    valid_ = hwnd_ != nullptr;
  }

  ~Win32Window() override {
    if (hwnd_ && IsWindow(hwnd_)) {
      SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
      DestroyWindow(hwnd_);
    }
    hwnd_ = nullptr;
    if (counted_ && --windowCount == 0) UnregisterClassA(kClassName, moduleHandle());
  }

  bool isValid() const override { return valid_ && hwnd_; }

  bool nextEvent(PlatformEvent& out) override {
    if (!isValid()) return false;
    if (events_.empty()) {
      // What the host has not dispatched yet for this window, without
      // waiting for anything more.
      MSG msg;
      for (int i = 0; i < 256 && hwnd_ && PeekMessageA(&msg, hwnd_, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
    }
    if (events_.empty()) return false;
    out = events_.front();
    events_.pop_front();
    // A drag queues a move per pixel; a control needs only the latest.
    while (out.type == PlatformEvent::Type::kMotion && !events_.empty() &&
           events_.front().type == PlatformEvent::Type::kMotion) {
      out = events_.front();
      events_.pop_front();
    }
    return true;
  }

  MouseState mouseState() override {
    if (!isValid()) return {last_.where, 0};
    POINT p;
    MouseState m = last_;
    if (GetCursorPos(&p) && ScreenToClient(hwnd_, &p)) m.where = CPoint(p.x, p.y);
    // The physical buttons, whichever way round the user has them.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    int b = liveModifiers();
    if (GetAsyncKeyState(swapped ? VK_RBUTTON : VK_LBUTTON) < 0) b |= kLButton;
    if (GetAsyncKeyState(VK_MBUTTON) < 0) b |= kMButton;
    if (GetAsyncKeyState(swapped ? VK_LBUTTON : VK_RBUTTON) < 0) b |= kRButton;
    // Buttons the window was told of and not yet told released count as
    // held: a click posted as messages moves no physical button.
    m.buttons = b | (last_.buttons & (kLButton | kMButton | kRButton));
    return m;
  }

  void present(const ImageView& picture, const CRect& area) override {
    if (!isValid() || !picture.data) return;
    CRect r = area.intersect(
        CRect(0, 0, std::min(width_, picture.width), std::min(height_, picture.height)));
    if (r.isEmpty()) return;
    const std::size_t rowBytes = static_cast<std::size_t>(r.width()) * 4;
    strip_.resize(rowBytes * r.height());
    for (int y = 0; y < r.height(); ++y)
      std::memcpy(strip_.data() + rowBytes * y,
                  picture.data + static_cast<long>(r.top + y) * picture.stride +
                      static_cast<long>(r.left) * 4,
                  rowBytes);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = r.width();
    info.bmiHeader.biHeight = -r.height();  // rows from the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(hwnd_);
    if (!dc) return;
    SetDIBitsToDevice(dc, r.left, r.top, static_cast<DWORD>(r.width()),
                      static_cast<DWORD>(r.height()), 0, 0, 0, static_cast<UINT>(r.height()),
                      strip_.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(hwnd_, dc);
  }

  void resize(int width, int height, bool parentToo) override {
    if (!isValid()) return;
    width_ = width;
    height_ = height;
    const UINT flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
    SetWindowPos(hwnd_, nullptr, 0, 0, width, height, flags);
    if (parentToo && IsWindow(parent_)) {
      // The parent's frame and borders stay as they are around the client.
      RECT outer;
      RECT client;
      GetWindowRect(parent_, &outer);
      GetClientRect(parent_, &client);
      const int extraW = (outer.right - outer.left) - (client.right - client.left);
      const int extraH = (outer.bottom - outer.top) - (client.bottom - client.top);
      SetWindowPos(parent_, nullptr, 0, 0, width + extraW, height + extraH, flags);
    }
  }

  void setCursor(int cursor) override {
    if (!isValid()) return;
    if (cursor < 0 || cursor >= static_cast<int>(std::size(kCursors))) cursor = 0;
    cursor_ = cursor;
    POINT p;
    // Shown at once when the pointer is over the window; WM_SETCURSOR keeps
    // it there while the pointer moves.
    if (GetCursorPos(&p) && WindowFromPoint(p) == hwnd_) SetCursor(systemCursor());
  }

  void takeKeyboardFocus() override {
    if (isValid()) SetFocus(hwnd_);
  }

  int doubleClickTime() const override { return static_cast<int>(GetDoubleClickTime()); }

  LRESULT handle(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    using T = PlatformEvent::Type;
    PlatformEvent e;
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd_, &ps);
        e.type = T::kExpose;
        e.area = CRect(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom);
        EndPaint(hwnd_, &ps);
        if (!e.area.isEmpty()) events_.push_back(e);
        return 0;
      }
      case WM_ERASEBKGND:
        // The frame paints every pixel; erasing first would only flicker.
        return 1;
      case WM_LBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_RBUTTONDOWN:
        if (GetCapture() != hwnd_) SetCapture(hwnd_);
        e.type = T::kButtonDown;
        e.where = CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        // The new button with those already held, as the message has them.
        e.buttons = buttonsFromWParam(w);
        last_ = {e.where, e.buttons};
        events_.push_back(e);
        return 0;
      case WM_LBUTTONUP:
      case WM_MBUTTONUP:
      case WM_RBUTTONUP:
        e.type = T::kButtonUp;
        e.where = CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        // The message's state is the one after the release.
        e.buttons = buttonsFromWParam(w);
        last_ = {e.where, e.buttons};
        if (!(e.buttons & (kLButton | kMButton | kRButton)) && GetCapture() == hwnd_)
          ReleaseCapture();
        events_.push_back(e);
        return 0;
      case WM_MOUSEMOVE:
        e.type = T::kMotion;
        e.where = CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l));
        e.buttons = buttonsFromWParam(w);
        last_ = {e.where, e.buttons};
        events_.push_back(e);
        return 0;
      case WM_MOUSEWHEEL: {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ScreenToClient(hwnd_, &p);
        e.type = T::kWheel;
        e.where = CPoint(p.x, p.y);
        e.distance = static_cast<float>(GET_WHEEL_DELTA_WPARAM(w)) / WHEEL_DELTA;
        e.buttons = buttonsFromWParam(GET_KEYSTATE_WPARAM(w)) & (kShift | kControl | kAlt);
        events_.push_back(e);
        return 0;
      }
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN: {
        int vk = virtualKeyOf(w, l);
        if (vk == kKeyNone) break;
        e.type = T::kKeyDown;
        e.key.virtualKey = vk;
        e.key.modifiers = liveModifiers();
        events_.push_back(e);
        return 0;
      }
      case WM_CHAR:
        // Printable characters only: the control keys came as WM_KEYDOWN.
        if (w >= 0x20 && w < 0x7f) {
          e.type = T::kKeyDown;
          e.key.character = static_cast<int>(w);
          e.key.modifiers = liveModifiers() & ~kShift;
          events_.push_back(e);
        }
        return 0;
      case WM_SETCURSOR:
        if (LOWORD(l) == HTCLIENT) {
          SetCursor(systemCursor());
          return TRUE;
        }
        break;
      case WM_CAPTURECHANGED:
        // Another window took the mouse in the middle of a drag (a menu,
        // a dialog, the user switching away): its release will never come
        // here, so the drag ends now, where the pointer was last seen.
        if (reinterpret_cast<HWND>(l) != hwnd_ &&
            (last_.buttons & (kLButton | kMButton | kRButton))) {
          e.type = T::kButtonUp;
          e.where = last_.where;
          e.buttons = last_.buttons & ~(kLButton | kMButton | kRButton);
          last_.buttons = e.buttons;
          events_.push_back(e);
        }
        return 0;
      case WM_DESTROY:
        // The host destroyed its window and ours with it.
        valid_ = false;
        hwnd_ = nullptr;
        return 0;
      default:
        break;
    }
    return DefWindowProcA(hwnd, message, w, l);
  }

  void attach(HWND hwnd) { hwnd_ = hwnd; }

 private:
  HCURSOR systemCursor() const { return LoadCursorA(nullptr, kCursors[cursor_]); }

  HWND parent_;
  HWND hwnd_ = nullptr;
  int width_;
  int height_;
  int cursor_ = 0;
  bool valid_ = false;
  bool counted_ = false;
  MouseState last_;
  std::deque<PlatformEvent> events_;
  std::vector<std::uint8_t> strip_;
};

LRESULT CALLBACK windowProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(l);
    auto* window = static_cast<Win32Window*>(create->lpCreateParams);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
    if (window) window->attach(hwnd);
  }
  auto* window = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if (!window) return DefWindowProcA(hwnd, message, w, l);
  if (message == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  return window->handle(hwnd, message, w, l);
}

}  // namespace

PlatformWindow* createWin32Window(std::uintptr_t parent, int width, int height) {
  return new Win32Window(parent, width, height);
}

}  // namespace korval
