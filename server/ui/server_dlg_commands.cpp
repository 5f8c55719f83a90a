// The server main window's commands: connect and disconnect, the options,
// changing a place, deleting a participant, help and the About box.
#include <QFile>
#include <QLineEdit>

#include "about_dlg.h"
#include "help_page.h"
#include "new_place_dlg.h"
#include "options_dlg.h"
#include "qt_list_view.h"
#include "qt_message_target.h"
#include "qt_tree_view.h"
#include "server_dlg.h"
#include "server_dlg_status.h"
#include "server_texts.h"
#include "sjis_widgets.h"
#include "web_texts.h"

namespace {

// Server texts are UTF-8 byte strings; each is turned into a QString where it is shown.
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// An integer as the port field accepts it: optional blanks around an
// optionally signed decimal number that fits an int.
std::optional<int> ParseInteger(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    // toInt in base 10 fails on any other character and on a value that does not fit an int: "
    // 8080 " gives 8080, while "80a" and "99999999999" give nullopt.
    const int value = t.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// Port 0 lies outside this range, so the operator can never ask to listen on it.
constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

}  // namespace

// Only the integer check is made here: an out-of-range value such as 70000 is still stored, and
// OnConnect refuses it. On failure the previous m_settings.port stays as it was.
bool CServerDlg::ReadPortField(bool tell) {
    const auto value = ParseInteger(m_portEdit->text());
    if (!value) {
        if (tell)
            m_messageBox.Tell(this, QMessageBox::Warning, m_baseCaption,
                              Text(server_text::kNotAnInteger));
        return false;
    }
    m_settings.port = *value;
    return true;
}

void CServerDlg::OnConnect() {
    // A field that holds no integer is refused: listening on the previous
    // port would answer the operator with a port he did not ask for.
    if (!ReadPortField(true)) return;
    // When already listening, the field's value is still stored in the settings, but nothing else
    // changes.
    if (m_listener.IsStarted()) return;
    // Listening on the low 16 bits of a larger number would open a port
    // nobody asked for.
    if (m_settings.port < kLowestPort || m_settings.port > kHighestPort) {
        m_messageBox.Tell(this, QMessageBox::Warning, m_baseCaption,
                          Text(server_text::kPortOutOfRange));
        return;
    }
    // StartServing leaves m_allowProblem set when AllowFrom could not be parsed, and it is cleared
    // only once a list parses, so listening stays refused until then.
    if (!m_allowProblem.empty()) {
        m_messageBox.Tell(this, QMessageBox::Warning, m_baseCaption,
                          Text(web_text::kListenRefused));
        return;
    }
    // The limits are handed over before each start, so changed limits apply from the next connect.
    m_listener.SetLimits(m_settings.connectionLimits);
    m_listener.StartListening(m_listenerTarget.get(), static_cast<std::uint16_t>(m_settings.port));
}

// An explicit port wins over the HttpPort setting. With no explicit port, an HttpPort of 0 starts
// nothing and 8080 starts on 8080. A second call while a host exists does nothing.
void CServerDlg::StartWebBoard(std::optional<int> port) {
    const int chosen = port ? *port : m_settings.web.httpPort;
    if (m_web || (!port && chosen == 0)) return;
    m_web = std::make_unique<WebBoardHost>(
        m_core, m_allowGate, [this](const std::string& text) { m_webLog.Write(text); });
    m_web->WatchListener(m_listener);
    // A port outside 0..65535 or a failed Start drops the host, so WebBoardPort reports 0 and a
    // later call can try again.
    if (chosen < 0 || chosen > 65535 || !m_web->Start(m_settings.web.httpAddress, chosen))
        m_web.reset();
}

void CServerDlg::OnDisconnect() {
    if (!m_listener.IsStarted()) return;
    const auto answer = m_messageBox.Ask(this, QMessageBox::Question, m_baseCaption,
                                         Text(server_text::kAskDisconnect),
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) m_listener.CloseListenSocket(false);
}

void CServerDlg::OnOptions() {
    // Only one of the window's dialogs is open at a time; a second request brings the open one
    // forward instead.
    if (RaiseOpenDialog()) return;
    ServerOptions options;
    options.connectOnStart = m_settings.connectOnStart;
    options.savePersons = m_settings.savePersons;
    options.useIniFile =
        (static_cast<std::uint32_t>(m_settings.optionBits) & OPTION_USE_INI) ? 1 : 0;
    options.title = QStringFromSjis(m_settings.title);
    options.rootName = QStringFromSjis(m_core.m_rootName);
    options.allowFrom = QString::fromStdString(m_settings.web.allowFrom);
    auto* dialog = new COptionsDlg(options, this);
    RunDialog(dialog, [this, dialog](int result) {
        if (result == QDialog::Accepted) ApplyOptions(dialog->Options());
    });
}

void CServerDlg::ApplyOptions(const ServerOptions& chosen) {
    // Both conversions add to the same string, so the warning lists the characters of both fields.
    // If either fails, none of the options are applied, not even the check boxes.
    QString unconvertible;
    const auto title = SjisFromQString(chosen.title, &unconvertible);
    const auto rootName = SjisFromQString(chosen.rootName, &unconvertible);
    if (!title || !rootName) {
        m_messageBox.Tell(this, QMessageBox::Warning, m_baseCaption,
                          Text(server_text::kNotShiftJis) + unconvertible);
        return;
    }
    m_settings.connectOnStart = chosen.connectOnStart;
    m_settings.savePersons = chosen.savePersons;
    // Saving starts or stops at once rather than at the next start.
    if (m_settings.savePersons == 1)
        StartPersonsSaving();
    else
        m_core.StopPersonsSaving();
    // Only the bit changes here; the settings move to the other store at
    // the next save.
    if (chosen.useIniFile)
        m_settings.optionBits |= static_cast<int>(OPTION_USE_INI);
    else
        m_settings.optionBits &= ~static_cast<int>(OPTION_USE_INI);
    m_settings.title = *title;
    // The dialog let only a readable list through; it applies at once.
    m_settings.web.allowFrom = chosen.allowFrom.toStdString();
    // If parsing fails, the previous list and any recorded problem stay in place.
    if (auto allowed = AllowList::Parse(m_settings.web.allowFrom)) {
        m_allowGate.SetList(std::move(*allowed));
        m_allowProblem.clear();
    }
    // The root is renamed only when it changed, and the tree's root item shows the new name.
    if (*rootName != m_core.m_rootName) {
        m_core.SetRootName(*rootName);
        const TreeItem root = TreeView().Root();
        if (root != kNoItem) TreeView().SetItemText(root, *rootName);
    }
    UpdateTitle();
}

void CServerDlg::RunDialog(QDialog* dialog, DialogDone done) {
    // The pointer is cleared before `done` runs, so a callback that opens another dialog is not
    // turned away by RaiseOpenDialog.
    m_openDialog = dialog;
    ShowDialog(m_runDialog, dialog, [this, done = std::move(done)](int result) {
        m_openDialog = nullptr;
        done(result);
    });
}

bool CServerDlg::RaiseOpenDialog() const {
    if (!m_openDialog) return false;
    m_openDialog->raise();
    m_openDialog->activateWindow();
    return true;
}

// While a dialog is open the table can change. The kept index is used only if it still holds the
// same name; otherwise the name is looked up again. For example, if "A" was at 3 and an earlier
// entry left, "A" is found at 2. The result is -1 once the participant is gone.
int CServerDlg::ResolveParticipant(int index, const std::string& name) const {
    const CParticipantTable& table = m_core.Table();
    if (index >= 0 && static_cast<std::size_t>(index) < table.Size() &&
        table.NameAt(static_cast<std::size_t>(index)) == name)
        return index;
    return m_core.FindParticipant(name);
}

// A row whose participant index no longer lies inside the table counts as no selection.
std::optional<CServerDlg::SelectedEntry> CServerDlg::SelectedParticipant() const {
    const int row = m_listView->SelectedRow();
    if (row < 0) return std::nullopt;
    const int index = m_listView->RowParticipant(row);
    if (index < 0 || static_cast<std::size_t>(index) >= m_core.Table().Size()) return std::nullopt;
    return SelectedEntry{row, index, m_core.Table().NameAt(static_cast<std::size_t>(index))};
}

void CServerDlg::OnChangePlace() {
    if (RaiseOpenDialog()) return;
    const std::optional<SelectedEntry> selected = SelectedParticipant();
    if (!selected) return;
    // The dialog starts with the text of the row's second column.
    auto* dialog = new CNewPlaceDlg(QStringFromSjis(m_listView->RowText(selected->row, 1)), this);
    // The selection is copied into the callback, because the list can be refilled before the
    // dialog finishes.
    RunDialog(dialog, [this, dialog, selected = *selected](int result) {
        if (result != QDialog::Accepted) return;
        QString unconvertible;
        const auto place = SjisFromQString(dialog->Place(), &unconvertible);
        if (!place) {
            m_messageBox.Tell(this, QMessageBox::Warning, m_baseCaption,
                              Text(server_text::kNotShiftJis) + unconvertible);
            return;
        }
        // The target is resolved only after the dialog closes, and a participant who left
        // meanwhile is skipped.
        const int target = ResolveParticipant(selected.index, selected.name);
        if (target >= 0) m_core.ChangePlaceAt(target, *place);
    });
}

void CServerDlg::OnDeleteParticipant() {
    const std::optional<SelectedEntry> selected = SelectedParticipant();
    if (!selected) return;
    // The question starts with the text of the row's first column.
    const QString question = QStringFromSjis(m_listView->RowText(selected->row, 0)) +
                             Text(server_text::kAskDeleteSuffix);
    const auto answer = m_messageBox.Ask(this, QMessageBox::Question, m_baseCaption, question,
                                         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok) return;
    // Before deleting, the index is checked against the name again, in the same way as for a place
    // change.
    const int target = ResolveParticipant(selected->index, selected->name);
    if (target >= 0) m_core.DeleteParticipantAt(target);
}

void CServerDlg::OnHelp() {
    // The help window is created once, kept as a child, and reused. It does not go through
    // RunDialog, so it never blocks the other dialogs.
    if (!m_help) m_help = new CServerHelpDlg(this);
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

void CServerDlg::OnAbout() {
    if (RaiseOpenDialog()) return;
    // About goes through RunDialog so that it counts as the open dialog, and its result is
    // ignored.
    RunDialog(new CServerAboutDlg(m_program.version, m_icon, this), [](int) {});
}
