/*
 * Builds the image lists for the tree and the list views from bitmap files in the program
 * directory, falling back to pictures compiled into the resources. Every picture, whether read
 * from disk or built in, passes through MaskedPicture. MaskedPicture brings it to 32-bit ARGB at
 * 16 by 16 and clears its magenta pixels. LoadLevelImages adds level pictures in pairs and always
 * ends with the two folder pictures.
 */
#include "image_lists.h"

#include <QFile>

#include "program_location.h"

// Resources of a static library must be registered explicitly.
static void RegisterBuiltinImages() { Q_INIT_RESOURCE(builtin_images); }

namespace {

QPixmap Builtin(const char* path) {
    // The function-local static runs the registration once, on the first built-in picture asked
    // for.
    static const bool registered = (RegisterBuiltinImages(), true);
    (void)registered;
    return MaskedPicture(QImage(QString::fromLatin1(path)));
}

// File names are the file system's own bytes.
QString LocalName(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace

int CImageList::Add(const QPixmap& image) {
    m_images.push_back(image);
    // Returns the new picture's index, which is what Icon takes.
    return Count() - 1;
}

QIcon CImageList::Icon(int image, int selectedImage) const {
    if (image < 0 || image >= Count()) return QIcon();
    QIcon icon;
    icon.addPixmap(At(image), QIcon::Normal);
    // A selected index out of range leaves the icon with its normal picture only.
    if (selectedImage >= 0 && selectedImage < Count())
        icon.addPixmap(At(selectedImage), QIcon::Selected);
    return icon;
}

QPixmap MaskedPicture(const QImage& source) {
    if (source.isNull()) return QPixmap();
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    if (image.width() != kImageSize || image.height() != kImageSize)
        image = image.scaled(kImageSize, kImageSize);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == 0xFF00FFu) line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

QPixmap LoadMaskedBitmap(const QString& path) { return MaskedPicture(QImage(path)); }

QPixmap BuiltinPersonPicture() { return Builtin(":/zv/images/person.xpm"); }
QPixmap BuiltinClosedFolder() { return Builtin(":/zv/images/folder_closed.xpm"); }
QPixmap BuiltinOpenFolder() { return Builtin(":/zv/images/folder_open.xpm"); }

CImageList LoadPersonImage(const std::string& programDirectory) {
    CImageList list;
    QPixmap person = LoadMaskedBitmap(LocalName(programDirectory + "/user.bmp"));
    list.Add(person.isNull() ? BuiltinPersonPicture() : person);
    return list;
}

CImageList LoadLevelImages(const std::string& programDirectory) {
    CImageList list;
    for (int n = 0; n < kMaxLevelPairs; ++n) {
        const std::string plain = programDirectory + "/level" + std::to_string(n) + ".bmp";
        const std::string selected = programDirectory + "/_level" + std::to_string(n) + ".bmp";
        // Both files of a pair must exist and load; the first gap ends the list, so later pairs
        // are never read.
        if (!IsExistingFile(plain) || !IsExistingFile(selected)) break;
        const QPixmap first = LoadMaskedBitmap(LocalName(plain));
        const QPixmap second = LoadMaskedBitmap(LocalName(selected));
        if (first.isNull() || second.isNull()) break;
        list.Add(first);
        list.Add(second);
    }
    // With two pairs read, the levels take indices 0 to 3 and the folders 4 and 5.
    list.Add(BuiltinClosedFolder());
    list.Add(BuiltinOpenFolder());
    return list;
}
