// What every window of a program shares: its icon, Qt's own texts in
// Japanese, and one Japanese font.
#pragma once

#include <QIcon>

#include "socket_layer.h"  // ProgramKind

class QApplication;

// The Japanese font of every window. Kanji and half-width katakana both come
// from it, so labels such as "ﾎﾟｰﾄ番号" are not set in a squeezed fallback.
inline constexpr const char* kJapaneseFontFamily = "Noto Sans CJK JP";

// The program's icon, drawn from its own SVG at the sizes windows ask for.
QIcon ProgramIcon(ProgramKind kind);

// Installs Qt's Japanese translations (standard buttons and dialogs read
// はい, いいえ, キャンセル, 閉じる), the Japanese font and the program icon.
// Call once, before the first window is made.
void SetUpApplication(QApplication& app, ProgramKind kind);
