/*
 * Shows the options dialog, made of check boxes and grouped line edits named by control number,
 * and copies their values into a ServerOptions when OK is pressed. The allow list is parsed on
 * every edit. A bad entry is named in a label under the field and disables OK, and accept parses
 * the list once more before it lets the dialog close.
 */
#include "options_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "allow_list.h"
#include "control_layout.h"
#include "server_texts.h"
#include "web_texts.h"

namespace {

// Any non-zero state checks the box, so a stored 2 also shows as checked.
QCheckBox* AddCheck(QWidget* parent, QLayout* layout, int id, const char* text, int state) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(ControlName(id));
    box->setChecked(state != 0);
    layout->addWidget(box);
    return box;
}

// The edit is placed inside its group box, and the box goes into the layout; the caller gets back
// the edit itself.
QLineEdit* AddGroupedEdit(QWidget* parent, QLayout* layout, int id, const char* group,
                          const QString& text) {
    auto* box = new QGroupBox(QString::fromUtf8(group), parent);
    auto* inner = new QVBoxLayout(box);
    auto* edit = new QLineEdit(text, box);
    edit->setObjectName(ControlName(id));
    inner->addWidget(edit);
    layout->addWidget(box);
    return edit;
}

}  // namespace

// Returns empty when the list parses; otherwise the bad entry Parse reports is placed between the
// head and tail texts.
QString AllowFromProblem(const QString& text) {
    std::string bad;
    if (AllowList::Parse(text.toStdString(), &bad)) return {};
    return QString::fromUtf8(web_text::kNotAnAddressHead) + QString::fromStdString(bad) +
           QString::fromUtf8(web_text::kNotAnAddressTail);
}

COptionsDlg::COptionsDlg(const ServerOptions& options, QWidget* parent)
    : QDialog(parent), m_options(options) {
    setWindowTitle(QString::fromUtf8(server_text::kOptionsCaption));
    setObjectName(QStringLiteral("optionsDlg"));
    auto* layout = new QVBoxLayout(this);
    m_connectOnStart =
        AddCheck(this, layout, 1008, server_text::kConnectOnStart, options.connectOnStart);
    m_savePersons = AddCheck(this, layout, 1010, server_text::kSavePersons, options.savePersons);
    m_useIniFile = AddCheck(this, layout, 1014, server_text::kUseIniFile, options.useIniFile);
    m_title = AddGroupedEdit(this, layout, 1001, server_text::kTitleGroup, options.title);
    m_rootName = AddGroupedEdit(this, layout, 1002, server_text::kRootNameGroup, options.rootName);
    m_title->setMinimumWidth(260);
    m_allowFrom = AddGroupedEdit(this, layout, 1020, web_text::kAllowFromGroup, options.allowFrom);
    m_allowFrom->setPlaceholderText(QString::fromUtf8(web_text::kAllowFromHint));
    m_allowProblem = new QLabel(this);
    m_allowProblem->setObjectName(QStringLiteral("allowFromProblem"));
    m_allowProblem->setTextFormat(Qt::PlainText);  // it quotes what was typed
    m_allowProblem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_allowProblem->setWordWrap(true);
    layout->addWidget(m_allowProblem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(ControlName(1));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(ControlName(2));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8(server_text::kCancel));
    layout->addWidget(buttons);
    // Kept so the check below can turn OK on and off as the list is edited.
    m_ok = buttons->button(QDialogButtonBox::Ok);
    // Checked as typed: a list that cannot be read names its bad entry and
    // cannot be confirmed.
    const auto check = [this] {
        const QString problem = AllowFromProblem(m_allowFrom->text());
        m_allowProblem->setText(problem);
        m_allowProblem->setVisible(!problem.isEmpty());
        m_ok->setEnabled(problem.isEmpty());
    };
    connect(m_allowFrom, &QLineEdit::textChanged, this, check);
    // Runs once at construction, so a stored list that no longer parses shows its message and
    // disables OK from the start.
    check();
    connect(buttons, &QDialogButtonBox::accepted, this, &COptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COptionsDlg::reject);
}

void COptionsDlg::accept() {
    // Check states are written back as 0 or 1.
    m_options.connectOnStart = m_connectOnStart->isChecked() ? 1 : 0;
    m_options.savePersons = m_savePersons->isChecked() ? 1 : 0;
    m_options.useIniFile = m_useIniFile->isChecked() ? 1 : 0;
    m_options.title = m_title->text();
    m_options.rootName = m_rootName->text();
    // OK is disabled meanwhile; this keeps a bad list out however the
    // dialog is confirmed. The message under the field names the entry.
    if (!AllowFromProblem(m_allowFrom->text()).isEmpty()) return;
    // Only the allow list is trimmed; the title and root name are kept exactly as typed.
    m_options.allowFrom = m_allowFrom->text().trimmed();
    QDialog::accept();
}
