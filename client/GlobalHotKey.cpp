/*
 * Provides a system-wide key combination on X11. It grabs the key on the root window and emits
 * activated() when the press arrives through Qt's native event filter. registerKey turns the Qt
 * key into a keysym, then into keycodes, grabs each keycode under every lock-key combination, and
 * records each successful grab. unregisterKey releases exactly those grabs. Only one combination
 * is held at a time, since registering first drops the previous one; the filter is installed on
 * the first success and removed on destruction.
 */
#include "GlobalHotKey.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// Returns the X connection and the first screen's root window. It returns null when the
// application is not on X11 or the server reports no screens.
xcb_connection_t *x11Connection(xcb_window_t *root)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t *c = x11->connection();
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    if (!it.rem)
        return nullptr;
    *root = it.data->root;
    return c;
}

// Lock keys must not stop the hot key from working, so each grab is made with every
// combination of Caps Lock, Num Lock (Mod2) and Scroll Lock (Mod5) as well.
constexpr std::uint16_t kLockMasks[] = {
    0,
    XCB_MOD_MASK_LOCK,
    XCB_MOD_MASK_2,
    XCB_MOD_MASK_5,
    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2,
    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_5,
    XCB_MOD_MASK_2 | XCB_MOD_MASK_5,
    XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2 | XCB_MOD_MASK_5,
};

// The only modifiers compared on a press: Shift, Control and Mod1; lock bits are masked away.
constexpr std::uint16_t kRelevantMods = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

} // namespace

GlobalHotKey::GlobalHotKey(QObject *parent) : QObject(parent) {}

GlobalHotKey::~GlobalHotKey()
{
    unregisterKey();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Returns 0 for any key outside these ranges and cases, which registerKey treats as failure.
std::uint32_t GlobalHotKey::keysymForKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 0x61 + (key - Qt::Key_A); // lower-case letters
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return 0x30 + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + (key - Qt::Key_F1);
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<std::uint32_t>(key); // Latin-1 keysyms equal their code points
    switch (key) {
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    default: return 0;
    }
}

bool GlobalHotKey::registerKey(const HotKey &hotKey)
{
    // Releasing first means a failed registration leaves no key grabbed at all.
    unregisterKey();
    if (hotKey.isNull())
        return false;
    xcb_window_t root = 0;
    xcb_connection_t *c = x11Connection(&root);
    const std::uint32_t keysym = keysymForKey(hotKey.key);
    if (!c || keysym == 0)
        return false;

    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return false;
    // The returned list ends with XCB_NO_SYMBOL and is freed below; the symbol table is no longer
    // needed once it is read.
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    xcb_key_symbols_free(symbols);
    if (!codes)
        return false;

    m_modifiers = (hotKey.shift ? XCB_MOD_MASK_SHIFT : 0) | (hotKey.ctrl ? XCB_MOD_MASK_CONTROL : 0) |
                  (hotKey.alt ? XCB_MOD_MASK_1 : 0);
    // A keysym with no keycode on this keyboard fails here.
    bool ok = codes[0] != XCB_NO_SYMBOL;
    for (int i = 0; ok && codes[i] != XCB_NO_SYMBOL; ++i) {
        for (std::uint16_t lock : kLockMasks) {
            const std::uint16_t mods = m_modifiers | lock;
            // A checked grab makes a conflict with another client's grab show up at once, at the
            // cost of one round trip per grab.
            xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, root, mods, codes[i], XCB_GRAB_MODE_ASYNC,
                                                            XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
                std::free(error); // the key is taken by another program
                ok = false;
                break;
            }
            // Only grabs that succeeded are recorded, so a partial failure releases just those.
            m_grabbed.push_back({codes[i], mods});
        }
    }
    std::free(codes);
    if (!ok) {
        unregisterKey();
        return false;
    }
    // The filter is installed only once, however many times a key is registered.
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

void GlobalHotKey::unregisterKey()
{
    if (m_grabbed.empty())
        return;
    xcb_window_t root = 0;
    // Without a connection the grabs are only forgotten, not released.
    if (xcb_connection_t *c = x11Connection(&root)) {
        for (const Grab &g : m_grabbed)
            xcb_ungrab_key(c, g.keycode, root, g.modifiers);
        xcb_flush(c);
    }
    m_grabbed.clear();
}

bool GlobalHotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (m_grabbed.empty() || eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The high bit marks events sent by another client, so masking it lets those match as well.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    // Requires exact equality, so with a Ctrl+Alt hot key, Ctrl+Alt+Shift does not trigger.
    if ((press->state & kRelevantMods) != m_modifiers)
        return false;
    for (const Grab &g : m_grabbed) {
        if (g.keycode == press->detail) {
            emit activated();
            // Returning true consumes the press so Qt delivers it no further.
            return true;
        }
    }
    return false;
}
