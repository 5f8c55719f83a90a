// The desktop clipboard behind IClipboard: text, an image and an enhanced
// metafile (offered under the MIME type "image/x-emf").
#pragma once

#include "clipboard_transfer.h"

inline constexpr const char* kEmfMimeType = "image/x-emf";

class CQtClipboard : public IClipboard {
public:
    bool Read(ClipboardContent& content) override;
    bool Write(const ClipboardContent& content) override;
};
