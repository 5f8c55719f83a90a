/*
 * Reads idle time synchronously from the X server's screensaver extension through Qt's native X11
 * interface. Without an X11 display, as on a non-xcb platform or build, the source reports itself
 * unavailable and every Ask answers nothing.
 */
#include "session_watcher_x11.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>

// Xlib's macros (None, Bool, Status...) stay below every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {

Display* X11Display() {
#if QT_CONFIG(xcb)
    // qGuiApp is null while no application object exists.
    if (qGuiApp == nullptr) return nullptr;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->display() : nullptr;
#else
    return nullptr;
#endif
}

}  // namespace

bool CX11IdleSource::Available() const {
    Display* display = X11Display();
    if (display == nullptr) return false;
    if (!m_extension) {
        // Asked once: a query without the extension makes Xlib complain on
        // every poll.
        int eventBase = 0;
        int errorBase = 0;
        // The result, true or false, is cached in m_extension, so later calls skip the query.
        m_extension = XScreenSaverQueryExtension(display, &eventBase, &errorBase) != 0;
    }
    return *m_extension;
}

void CX11IdleSource::Ask(Answer done) {
    if (!Available()) {
        done(std::nullopt);
        return;
    }
    Display* display = X11Display();
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) {
        done(std::nullopt);
        return;
    }
    const bool answered = XScreenSaverQueryInfo(display, DefaultRootWindow(display), info) != 0;
    // The idle value is copied out before XFree releases the structure.
    const unsigned long idleMs = info->idle;
    XFree(info);
    if (answered) {
        done(static_cast<quint64>(idleMs));
    } else {
        done(std::nullopt);
    }
}
