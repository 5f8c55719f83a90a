// What every window of a program shares: the icon, Qt's texts in Japanese,
// one Japanese font; and the address the server shows to clients.
#include <QApplication>
#include <QDialogButtonBox>
#include <QGlyphRun>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include "program_look.h"
#include "reachable_address.h"

namespace {

// Counts only fully opaque pixels; partly transparent edge pixels are not included.
int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) ++count;
    return count;
}

}  // namespace

class TestProgramLook : public QObject {
    Q_OBJECT
private slots:
    void iconsAreDrawn();
    void qtTextsAndFontAreJapanese();
    void reachableAddress_data();
    void reachableAddress();
};

void TestProgramLook::iconsAreDrawn() {
    const QIcon server = ProgramIcon(ProgramKind::Server);
    const QIcon client = ProgramIcon(ProgramKind::Client);
    for (const QIcon& icon : {server, client}) {
        QVERIFY(!icon.isNull());
        for (int size : {16, 32, 64}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // For example, at 32 x 32 the opaque count must lie between 257 and 1023.
            QVERIFY(OpaquePixels(image) > size * size / 4);
            QVERIFY(OpaquePixels(image) < size * size);  // drawn, not a filled square
        }
    }
    // The server and client icons must look different.
    QVERIFY(server.pixmap(32, 32).toImage() != client.pixmap(32, 32).toImage());
}

void TestProgramLook::qtTextsAndFontAreJapanese() {
    // After this call the application has Qt's Japanese texts, the Japanese font and the client's
    // window icon, all checked below.
    SetUpApplication(*qApp, ProgramKind::Client);
    QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel |
                         QDialogButtonBox::Close);
    // "&" marks the keyboard mnemonic, as in Qt's own button texts.
    QCOMPARE(box.button(QDialogButtonBox::Yes)->text(), QString("はい(&Y)"));
    QCOMPARE(box.button(QDialogButtonBox::No)->text(), QString("いいえ(&N)"));
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QString("キャンセル"));
    QCOMPARE(box.button(QDialogButtonBox::Close)->text(), QString("閉じる"));
    QCOMPARE(QApplication::windowIcon().pixmap(32, 32).toImage(),
             ProgramIcon(ProgramKind::Client).pixmap(32, 32).toImage());

    // Half-width katakana and kanji of one label come from the one font.
    QCOMPARE(QApplication::font().families().value(0), QString(kJapaneseFontFamily));
    // Each label mixes half-width katakana with kanji or Latin letters.
    for (const char* label : {"ﾎﾟｰﾄ番号", "IPｱﾄﾞﾚｽ", "ﾎｽﾄ名", "ｷｬﾝｾﾙ", "ﾊﾞｰｼﾞｮﾝ情報"}) {
        QTextLayout layout(QString::fromUtf8(label), QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // Every glyph run must come from the Japanese family; a run from any fallback font fails
        // the test.
        for (const QGlyphRun& run : layout.glyphRuns())
            QCOMPARE(run.rawFont().familyName(), QString(kJapaneseFontFamily));
    }
}

void TestProgramLook::reachableAddress_data() {
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QStringList>("machine");
    QTest::addColumn<QString>("shown");
    const QStringList machine{"127.0.0.1", "192.0.2.7", "198.51.100.3"};
    // An address that is in the machine's list is shown as resolved.
    QTest::newRow("reachable as resolved") << "198.51.100.3" << machine << "198.51.100.3";
    // A loopback result, whether 127.x.x.x or ::1, is replaced by the first non-loopback address
    // in the machine's list.
    QTest::newRow("loopback") << "127.0.0.1" << machine << "192.0.2.7";
    QTest::newRow("other loopback") << "127.0.1.1" << machine << "192.0.2.7";
    QTest::newRow("IPv6 loopback") << "::1" << machine << "192.0.2.7";
    // If the machine has only loopback addresses, the resolved one is shown unchanged.
    QTest::newRow("nothing else") << "127.0.1.1" << QStringList{"127.0.0.1"} << "127.0.1.1";
}

void TestProgramLook::reachableAddress() {
    QFETCH(QString, resolved);
    QFETCH(QStringList, machine);
    QFETCH(QString, shown);
    std::vector<std::string> addresses;
    for (const QString& a : machine) addresses.push_back(a.toStdString());
    QCOMPARE(QString::fromStdString(ReachableAddress(resolved.toStdString(), addresses)), shown);
    // The machine's own list holds its loopback address.
    QVERIFY(!MachineIPv4Addresses().empty());
}

QTEST_MAIN(TestProgramLook)
#include "tst_program_look.moc"
