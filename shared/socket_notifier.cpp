// How both socket objects tell their window what happens.
#include "socket_layer.h"

LRESULT CSocketNotifier::NotifyWindow(IMessageTarget* window, UINT msg, WPARAM wParam,
                                      LPARAM lParam) {
    if (window == nullptr) {
        return 0;
    }
    std::lock_guard guard(lock_);
    if (window_.load() != window) {
        return 0;  // cleared or replaced since this worker started
    }
    return window->SendMessage(msg, wParam, lParam);
}

void CSocketNotifier::ReportStatus(int index, const char* text) {
    NotifyWindow(Window(), statusMessage_, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text));
}

void CSocketNotifier::ReportWSAError(std::uint32_t code) {
    if (destroying_.load() == 0) {
        ReportStatus(0, WSAErrorText(code));
    }
}

void CSocketNotifier::ReportLocalError(std::uint32_t kind) {
    if (destroying_.load() == 0) {
        ReportStatus(0, LocalErrorText(program_, kind));
    }
}

void CSocketNotifier::ReportLocalErrorFromWindowThread(std::uint32_t kind) {
    IMessageTarget* window = Window();
    if (window != nullptr && destroying_.load() == 0) {
        window->SendMessage(statusMessage_, 0,
                            reinterpret_cast<LPARAM>(LocalErrorText(program_, kind)));
    }
}
