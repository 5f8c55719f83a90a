/*
 * Moves content between the desktop clipboard and ClipboardContent: text as a std::string, an
 * image as BMP bytes, and an enhanced metafile as raw bytes under kEmfMimeType. Read and Write
 * return false only when there is no clipboard object.
 */
#include "qt_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

bool CQtClipboard::Read(ClipboardContent& content) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    const QMimeData* data = clipboard->mimeData();
    // Content is cleared before the null check, so a clipboard with no data reads as success with
    // nothing in it.
    content = {};
    if (data == nullptr) return true;
    if (data->hasText()) {
        content.hasText = true;
        content.text = data->text().toStdString();
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        // An image that is null or cannot be encoded as BMP leaves content.bmp empty, and Read
        // still returns true.
        if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "BMP")) {
            content.bmp.assign(bytes.begin(), bytes.end());
        }
    }
    if (data->hasFormat(kEmfMimeType)) {
        const QByteArray emf = data->data(kEmfMimeType);
        content.emf.assign(emf.begin(), emf.end());
    }
    return true;
}

bool CQtClipboard::Write(const ClipboardContent& content) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) return false;
    auto* data = new QMimeData;
    if (content.hasText) data->setText(QString::fromStdString(content.text));
    if (!content.bmp.empty()) {
        QImage image;
        // BMP bytes that do not decode add no image, but text and metafile are still set.
        if (image.loadFromData(content.bmp.data(), static_cast<int>(content.bmp.size()), "BMP")) {
            data->setImageData(image);
        }
    }
    if (!content.emf.empty()) {
        data->setData(kEmfMimeType, QByteArray(reinterpret_cast<const char*>(content.emf.data()),
                                               static_cast<qsizetype>(content.emf.size())));
    }
    clipboard->setMimeData(data);  // the clipboard owns it from here
    return true;
}
