// How a window shows its dialogs: window-modal, without a nested event loop,
// the result handed to a callback once the dialog has finished. A window
// keeps one DialogRunner; tests put in their own, which reads and fills the
// dialog's fields and answers at once.
#pragma once

#include <functional>

class QDialog;

// What a dialog's command does once the dialog has finished, with its
// result (QDialog::Accepted or QDialog::Rejected).
using DialogDone = std::function<void(int result)>;
// Shows `dialog` and calls `done` once with its result. `dialog` stays alive
// at least until then.
using DialogRunner = std::function<void(QDialog& dialog, DialogDone done)>;

// The real runner: dialog.open(), and `done` with the first `finished`.
void OpenWindowModal(QDialog& dialog, DialogDone done);

// Shows `dialog`, made with new and a parent, through `runner`. `done` runs
// at most once, while the dialog still exists, and the dialog is deleted
// after it (later: `finished` is emitted from inside the dialog). A dialog
// that goes with its parent before it finished calls nothing.
void ShowDialog(const DialogRunner& runner, QDialog* dialog, DialogDone done);
