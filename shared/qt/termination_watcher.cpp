/*
 * Runs a self-pipe for CTerminationWatcher. The constructor creates the pipe and installs OnSignal
 * for SIGTERM, SIGINT and SIGHUP; the handler writes one byte, and OnReadable on the GUI thread
 * drains the pipe and emits terminationRequested. The destructor restores the default actions
 * before it closes the pipe.
 */
#include "termination_watcher.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {

// The write end must be reachable from the signal handler, which can only
// see process-wide state; one watcher at a time owns it.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    if (g_signalPipe[1] >= 0) {
        const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
        (void)written;
    }
}

}  // namespace

CTerminationWatcher::CTerminationWatcher(QObject* parent) : QObject(parent) {
    // A second watcher keeps m_notifier null, so IsActive is false and its destructor touches
    // neither the handlers nor the pipe.
    if (g_signalPipe[0] >= 0) return;  // another watcher is active
    // With non-blocking ends, the handler's write cannot stall on a full pipe, and the drain loop
    // stops on an empty pipe instead of waiting.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_signalPipe[0] = g_signalPipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CTerminationWatcher::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

CTerminationWatcher::~CTerminationWatcher() {
    if (!m_notifier) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void CTerminationWatcher::OnReadable() {
    char buffer[16];
    // Signals that arrive before this runs are read together and give a single
    // terminationRequested.
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    emit terminationRequested();
}
