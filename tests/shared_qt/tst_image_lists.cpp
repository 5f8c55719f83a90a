// Image lists: which level bitmaps are used, the person picture and the
// transparent magenta.
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "image_lists.h"

class TestImageLists : public QObject {
    Q_OBJECT
private slots:
    void levelPairs_data();
    void levelPairs();
    void magentaIsTransparent();
    void personPicture();
};

namespace {

// A 16 x 16 bitmap with a magenta background and one pixel of `colour`.
void WriteBitmap(const QString& path, QRgb colour) {
    // The image is RGB32 with no alpha, so the magenta fill is opaque here; only loading can turn
    // it transparent. The pixel at (8, 8) is the marker whose colour the tests read back.
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(qRgb(255, 0, 255));
    image.setPixel(8, 8, colour);
    // QVERIFY in a void helper records the failure and returns from the helper, not from the
    // calling test, which then goes on with a missing file.
    QVERIFY(image.save(path, "BMP"));
}

// Converts the whole pixmap to a QImage on every call, so each lookup pays for a full conversion.
QRgb Pixel(const QPixmap& pixmap, int x, int y) { return pixmap.toImage().pixel(x, y); }

}  // namespace

void TestImageLists::levelPairs_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("pairs");
    QTest::newRow("none") << QStringList() << 0;
    // A level bitmap without its underscore partner counts as no pair, so only the two folders are
    // loaded.
    QTest::newRow("only level0") << QStringList({"level0.bmp"}) << 0;
    QTest::newRow("one pair") << QStringList({"level0.bmp", "_level0.bmp"}) << 1;
    // Index 2 has no _level2.bmp, so loading stops there and the complete level3 pair is never
    // read: the count is 2, not 3.
    QTest::newRow("pair 2 missing stops")
        << QStringList({"level0.bmp", "_level0.bmp", "level1.bmp", "_level1.bmp", "level3.bmp",
                        "_level3.bmp", "level2.bmp"})
        << 2;
    // Builds level0 to level10, all complete. The expected 10 shows that an eleventh pair is never
    // loaded.
    QStringList eleven;
    for (int n = 0; n < 11; ++n)
        eleven << QString("level%1.bmp").arg(n) << QString("_level%1.bmp").arg(n);
    QTest::newRow("eleven pairs read ten") << eleven << 10;
    // The trailing slash makes a directory called level0.bmp, which must not count as the bitmap.
    QTest::newRow("directory named level0.bmp") << QStringList({"level0.bmp/", "_level0.bmp"}) << 0;
    // The trailing '!' writes text instead of a bitmap under that name, so the pair fails as a
    // whole.
    QTest::newRow("unreadable half") << QStringList({"level0.bmp", "_level0.bmp!"}) << 0;
}

void TestImageLists::levelPairs() {
    QFETCH(QStringList, files);
    QFETCH(int, pairs);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& file : files) {
        if (file.endsWith('/')) {
            QVERIFY(QDir(dir.path()).mkdir(file.chopped(1)));
        } else if (file.endsWith('!')) {
            QFile junk(dir.filePath(file.chopped(1)));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("not a bitmap");
        } else {
            WriteBitmap(dir.filePath(file), qRgb(0, 0, 200));
        }
    }
    const CImageList list = LoadLevelImages(QFile::encodeName(dir.path()).toStdString());
    // Each pair adds two entries and the two folders follow them; for example, 2 pairs give 6
    // entries with the folders at 4 and 5.
    QCOMPARE(list.Count(), 2 * pairs + 2);
    // The folders always come last.
    QCOMPARE(list.At(2 * pairs).toImage(), BuiltinClosedFolder().toImage());
    QCOMPARE(list.At(2 * pairs + 1).toImage(), BuiltinOpenFolder().toImage());
}

void TestImageLists::magentaIsTransparent() {
    QTemporaryDir dir;
    WriteBitmap(dir.filePath("level0.bmp"), qRgb(0, 0, 200));
    WriteBitmap(dir.filePath("_level0.bmp"), qRgb(200, 0, 0));
    const CImageList list = LoadLevelImages(QFile::encodeName(dir.path()).toStdString());
    QCOMPARE(list.Count(), 4);
    // The corner holds the magenta background, which must load with alpha 0. The centre pixel must
    // keep its exact colour.
    QCOMPARE(qAlpha(Pixel(list.At(0), 0, 0)), 0);
    QCOMPARE(Pixel(list.At(0), 8, 8), qRgb(0, 0, 200));
    QCOMPARE(Pixel(list.At(1), 8, 8), qRgb(200, 0, 0));
    for (const QPixmap& builtin :
         {BuiltinPersonPicture(), BuiltinClosedFolder(), BuiltinOpenFolder()}) {
        QCOMPARE(builtin.size(), QSize(16, 16));
        // The built-in pictures follow the same rule: 16 x 16, with a transparent background at
        // the top corners.
        QCOMPARE(qAlpha(Pixel(builtin, 0, 0)), 0);  // every corner is background
        QCOMPARE(qAlpha(Pixel(builtin, 15, 0)), 0);
    }
}

void TestImageLists::personPicture() {
    QTemporaryDir dir;
    const std::string directory = QFile::encodeName(dir.path()).toStdString();
    // The temporary directory has no user.bmp, so the built-in person picture is used.
    CImageList builtin = LoadPersonImage(directory);
    QCOMPARE(builtin.Count(), 1);
    QCOMPARE(builtin.At(0).toImage(), BuiltinPersonPicture().toImage());

    // Once user.bmp exists, the next load takes it instead of the built-in picture.
    WriteBitmap(dir.filePath("user.bmp"), qRgb(0, 128, 0));
    CImageList own = LoadPersonImage(directory);
    QCOMPARE(own.Count(), 1);
    QCOMPARE(Pixel(own.At(0), 8, 8), qRgb(0, 128, 0));
    // The user's own bitmap also has its magenta background made transparent.
    QCOMPARE(qAlpha(Pixel(own.At(0), 1, 1)), 0);
}

QTEST_MAIN(TestImageLists)
#include "tst_image_lists.moc"
