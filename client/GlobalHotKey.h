#pragma once

#include "ShortcutText.h"

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <cstdint>
#include <vector>

// A system-wide hot key: an X11 key grab on the root window, so the key reaches this program
// while it is minimised or another window has the focus. Where no X11 connection exists
// (Wayland without XWayland, the offscreen platform) registration fails.
class GlobalHotKey : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    explicit GlobalHotKey(QObject *parent = nullptr);
    ~GlobalHotKey() override;

    // Grabs the key; false when it cannot be grabbed (no X11, unknown key, taken by another program).
    bool registerKey(const HotKey &hotKey);
    void unregisterKey();
    bool isRegistered() const { return !m_grabbed.empty(); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // The X11 key symbol of a Qt key, 0 when there is none.
    static std::uint32_t keysymForKey(int key);

signals:
    void activated();

private:
    struct Grab
    {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    std::vector<Grab> m_grabbed;
    std::uint16_t m_modifiers = 0;
    bool m_filterInstalled = false;
};
