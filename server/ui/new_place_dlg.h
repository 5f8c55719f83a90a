// Asks for a participant's new place ("新しい所在"). The text may be empty.
#pragma once

#include <QDialog>

class QLineEdit;

class CNewPlaceDlg : public QDialog {
    Q_OBJECT
public:
    // Opens with `place` in the field, selected.
    explicit CNewPlaceDlg(const QString& place, QWidget* parent = nullptr);

    // The text as typed, read back when the dialog is accepted.
    QString Place() const { return m_place; }

    void accept() override;

private:
    QString m_place;
    QLineEdit* m_placeEdit;
};
