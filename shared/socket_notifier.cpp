// How both socket objects tell their window what happens.
#include "socket_layer.h"

// Returns 0 without sending when the window is null or differs from m_window; the comparison and
// the send both run while m_lock is held, so a worker whose window was cleared or replaced in
// between sends nothing.
MessageResult CSocketNotifier::NotifyWindow(IMessageTarget* window, const WindowMessage& message) {
    if (window == nullptr) {
        return 0;
    }
    std::lock_guard guard(m_lock);
    if (m_window.load() != window) {
        return 0;  // cleared or replaced since this worker started
    }
    return window->SendMessage(message);
}

// The text pointer is only borrowed, so it must stay valid for the synchronous send that follows.
WindowMessage CSocketNotifier::TextMessage(const char* text) const {
    if (m_program == ProgramKind::Server) {
        return WM_SERVER_STATUS{ServerStatus::Text, text};
    }
    return WM_SOCK_STATUS{ClientStatus::Text, text};
}

void CSocketNotifier::ReportStatus(ServerStatus status) {
    NotifyWindow(Window(), WM_SERVER_STATUS{status});
}

void CSocketNotifier::ReportStatus(ClientStatus status) {
    NotifyWindow(Window(), WM_SOCK_STATUS{status});
}

void CSocketNotifier::ReportStatus(const char* text) { NotifyWindow(Window(), TextMessage(text)); }

void CSocketNotifier::ReportWSAError(std::uint32_t code) {
    // Once m_destroying is nonzero, error reports are dropped instead of being sent.
    if (m_destroying.load() == 0) {
        ReportStatus(WSAErrorText(code));
    }
}

void CSocketNotifier::ReportLocalError(std::uint32_t kind) {
    if (m_destroying.load() == 0) {
        ReportStatus(LocalErrorText(m_program, kind));
    }
}

// Calls window->SendMessage directly rather than NotifyWindow, so neither m_lock nor the m_window
// comparison is involved here.
void CSocketNotifier::ReportLocalErrorFromWindowThread(std::uint32_t kind) {
    IMessageTarget* window = Window();
    if (window != nullptr && m_destroying.load() == 0) {
        window->SendMessage(TextMessage(LocalErrorText(m_program, kind)));
    }
}
