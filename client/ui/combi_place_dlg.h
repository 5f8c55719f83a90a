// "組み合わせ所在の編集": composes a place text from several places, each
// followed by a separator. The caller sets the fields and runs exec(); on
// Accepted it reads m_combination. m_separator is worth reading back after
// either result: it holds what the separator box held when the data was
// last taken from the controls ("追加", "ｸﾘｱ" or OK).
#pragma once

#include <QDialog>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialog_messages.h"

class QListWidget;
class QLineEdit;

class CCombiPlaceDlg : public QDialog {
    Q_OBJECT
public:
    explicit CCombiPlaceDlg(QWidget* parent = nullptr);

    std::vector<std::string> m_places;  // list 1024, handed in (Shift-JIS)
    std::string m_separator;            // edit 1028 (Shift-JIS)
    std::string m_combination;          // edit 1029 (Shift-JIS)

    // Where the dialog tells the user what it refused.
    CMessageBox& MessageBoxes() { return m_messageBox; }

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PutData();
    bool TakeData();
    void OnAdd();
    void OnClear();
    // Caret of the combination box at a byte offset of m_combination.
    void SetCaretAtByte(std::size_t offset);
    // The combination box's selection (start, end), or its caret twice.
    std::pair<qsizetype, qsizetype> CombinationSelection() const;

    QListWidget* m_list = nullptr;           // 1024
    QLineEdit* m_separatorEdit = nullptr;    // 1028
    QLineEdit* m_combinationEdit = nullptr;  // 1029
    QString m_shownSeparator, m_shownCombination;
    // The box's selection when it last lost the focus.
    std::optional<std::pair<qsizetype, qsizetype>> m_savedSelection;
    CMessageBox m_messageBox;
    bool m_opened = false;
};
