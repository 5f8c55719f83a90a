// The small pictures of the organisation tree and the participant list.
//
// Both programs carry built-in pictures and let the administrator replace
// them with bitmap files beside the program: "user.bmp" for the person on
// every list row, and the pairs level<n>.bmp / _level<n>.bmp (not selected /
// selected) for tree depth n. Magenta (0xFF00FF) pixels are transparent.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <string>
#include <vector>

class CImageList {
public:
    int Add(const QPixmap& image);
    int Count() const { return static_cast<int>(m_images.size()); }
    bool IsEmpty() const { return m_images.empty(); }
    const QPixmap& At(int index) const { return m_images.at(static_cast<std::size_t>(index)); }
    // An icon that shows `image` normally and `selectedImage` while selected;
    // a null icon when `image` is out of range.
    QIcon Icon(int image, int selectedImage) const;
    QIcon Icon(int image) const { return Icon(image, image); }

private:
    std::vector<QPixmap> m_images;
};

constexpr int kImageSize = 16;
// Level pairs read at most; further files are ignored.
constexpr int kMaxLevelPairs = 10;

// The picture with magenta made transparent, at 16 x 16.
QPixmap MaskedPicture(const QImage& source);
// A bitmap file as a masked picture; a null pixmap if it cannot be read.
QPixmap LoadMaskedBitmap(const QString& path);

// "user.bmp" from the program directory, or the built-in person picture.
CImageList LoadPersonImage(const std::string& programDirectory);
// The complete level pairs from the program directory (stopping at the first
// incomplete one), then the closed and the open folder. The level count that
// the tree functions use is Count() / 2.
CImageList LoadLevelImages(const std::string& programDirectory);

// Built-in pictures.
QPixmap BuiltinPersonPicture();
QPixmap BuiltinClosedFolder();
QPixmap BuiltinOpenFolder();
