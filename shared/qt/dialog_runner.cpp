#include "dialog_runner.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <utility>

void OpenWindowModal(QDialog& dialog, DialogDone done) {
    // `finished` comes again when the dialog is closed a second time; the
    // caller has acted on the first result already.
    QObject::connect(
        &dialog, &QDialog::finished, &dialog,
        [done = std::move(done)](int result) { done(result); }, Qt::SingleShotConnection);
    dialog.open();
}

void ShowDialog(const DialogRunner& runner, QDialog* dialog, DialogDone done) {
    // Shared, so that a runner may copy its `done`: the first call takes it.
    auto pending = std::make_shared<DialogDone>(std::move(done));
    runner(*dialog, [dialog = QPointer<QDialog>(dialog), pending](int result) {
        if (!dialog || !*pending) return;
        const DialogDone finish = std::exchange(*pending, nullptr);
        finish(result);
        if (dialog) dialog->deleteLater();
    });
}
