// Idle time from a real X server's screensaver extension: run under Xvfb
// with the xcb platform, where no D-Bus service tells it.
#include <QGuiApplication>
#include <QTest>
#include <optional>

#include "session_watcher_x11.h"

class TestX11Idle : public QObject {
    Q_OBJECT
private slots:
    void idleTimeGrowsWithoutInput();
};

namespace {

std::optional<quint64> AskOnce(CX11IdleSource& source) {
    std::optional<quint64> idle;
    bool answered = false;
    source.Ask([&](std::optional<quint64> ms) {
        idle = ms;
        answered = true;
    });
    return answered ? idle : std::nullopt;
}

}  // namespace

void TestX11Idle::idleTimeGrowsWithoutInput() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    CX11IdleSource source;
    QVERIFY(source.Available());
    const std::optional<quint64> first = AskOnce(source);
    QVERIFY(first.has_value());
    QTest::qWait(300);
    const std::optional<quint64> later = AskOnce(source);
    QVERIFY(later.has_value());
    // Nobody touches this server: the idle time only grows, by at least
    // the time waited (the extension counts in whole milliseconds).
    QVERIFY2(*later >= *first + 250,
             qPrintable(QStringLiteral("%1 then %2").arg(*first).arg(*later)));
}

QTEST_MAIN(TestX11Idle)
#include "tst_x11_idle.moc"
