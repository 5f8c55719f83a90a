// The server's main window: the port field, the machine's address and host
// name, connect and disconnect, the organisation tree beside the participant
// list, and the status line. It owns the participant table (CServerCore),
// the listener and the message target through which the listener's workers
// reach this window's thread.
#pragma once

#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "allow_list.h"
#include "control_layout.h"
#include "image_lists.h"
#include "message_box.h"
#include "program_location.h"
#include "server_core.h"
#include "server_settings.h"
#include "socket_layer.h"
#include "status_log.h"
#include "web_board_host.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeView;
class QTreeWidget;
class CQtListView;
class CQtTreeView;
class COrgTreeList;
class CFilterBar;
class CServerHelpDlg;
class QDialog;
class QtMessageTarget;
class CStatusLineTarget;

class CServerDlg : public QWidget {
    Q_OBJECT
public:
    // `settings` as LoadSettings read them; the window holds them while it
    // is open and hands them back through CollectSettings.
    CServerDlg(const ProgramInfo& program, const ServerSettings& settings,
               QWidget* parent = nullptr);
    ~CServerDlg() override;

    // Places the window for the saved rectangle and show state, and shows it.
    void ShowAtStartUp();
    // The settings as they stand now, for SaveSettings.
    ServerSettings CollectSettings() const;
    // End of the session (log-off, shutdown): save everything now.
    void EndSession();
    // Serves the board to browsers on `port` (--http-port), else on the
    // HttpPort setting when it is not 0. Problems go to standard error.
    void StartWebBoard(std::optional<int> port);
    int WebBoardPort() const { return web_ ? web_->BoundPort() : 0; }

    // Commands.
    void OnConnect();
    void OnDisconnect();
    void OnOptions();
    void OnChangePlace();
    void OnDeleteParticipant();
    void OnHelp();
    void OnAbout();

    void SetStatusText(ServerStatus status, const char* text);
    void UpdateTitle();

    // Test seams: how modal dialogs run (default: exec()), and the message boxes.
    void SetDialogRunner(std::function<int(QDialog&)> runner) { runDialog_ = std::move(runner); }
    CMessageBox& MessageBoxes() { return messageBox_; }

    CServerCore& Core() { return core_; }
    CRequestListener& Listener() { return listener_; }
    CQtTreeView& TreeView() { return *treeView_; }
    CQtListView& ListView() { return *listView_; }
    COrgTreeList& Pane() { return *pane_; }
    CFilterBar& FilterBar() { return *filterBar_; }
    CControlLayout& Layout() { return layout_; }
    QWidget* ClientArea() const { return area_; }
    int LevelCount() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    MessageResult OnWindowMessage(const WindowMessage& message);
    void OnServerInfo(const WM_SERVER_INFO& info);
    void ShowStatus(const QString& text);
    void BuildControls();
    void BuildMenus();
    void StartServing();
    void FollowListSelection();
    void SetUpLayout();
    void SelectSavedOrganisation();
    void UpdateEditCommands();
    void OnListSelectionChanged();
    void OnListRefilled();
    // Reads the port field into m_settings.port; false when it holds no
    // usable port (the user was told when `tell`).
    bool ReadPortField(bool tell);
    void SaveOnExit(bool interactive);
    ServerStorePaths StorePaths() const;
    void StartPersonsSaving();
    void TellPersonsNotSaved(const std::string& path);
    // The saved rectangle follows the window unless it is minimised.
    void RememberRect();
    // The participant the selected row shows: its row, table index and name;
    // none without a selection.
    struct SelectedEntry {
        int row = -1;
        int index = -1;
        std::string name;
    };
    std::optional<SelectedEntry> SelectedParticipant() const;
    // The same participant found again after a dialog ran (requests are
    // served meanwhile): its table index, or -1.
    int ResolveParticipant(int index, const std::string& name) const;
    int RunDialog(QDialog& dialog) { return runDialog_(dialog); }
    QWidget* Control(int id) const { return FindControl(area_, id); }

    ProgramInfo program_;
    ServerSettings m_settings;
    CServerCore core_;
    // Lines about connections refused and the web board, on standard error.
    StatusLog webLog_{stderr};
    // Before the listener and the web board: both ask it until they end.
    AllowGate allowGate_{[this](const std::string& text) { webLog_.Write(text); }};
    std::string allowProblem_;  // the unreadable AllowFrom entry; listening waits for a fix
    std::unique_ptr<QtMessageTarget> target_;
    // What the listener is given: target_, with the status texts coalesced.
    std::unique_ptr<CStatusLineTarget> listenerTarget_;
    // After the targets, so that it is destroyed (and its workers ended)
    // before them.
    CRequestListener listener_;
    std::unique_ptr<WebBoardHost> web_;
    CMessageBox messageBox_;
    std::function<int(QDialog&)> runDialog_;

    QWidget* area_ = nullptr;
    QLineEdit* portEdit_ = nullptr;
    QLineEdit* addressEdit_ = nullptr;
    QLineEdit* hostEdit_ = nullptr;
    QPushButton* connectButton_ = nullptr;
    QPushButton* disconnectButton_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QTreeView* list_ = nullptr;
    QLabel* status_ = nullptr;
    QAction* treeAction_ = nullptr;
    QAction* affiliationAction_ = nullptr;
    QAction* childOrgsAction_ = nullptr;
    QAction* changePlaceAction_ = nullptr;
    QAction* deleteAction_ = nullptr;

    CImageList personImages_;
    CImageList levelImages_;
    std::unique_ptr<CQtTreeView> treeView_;
    std::unique_ptr<CQtListView> listView_;
    std::unique_ptr<COrgTreeList> pane_;
    CFilterBar* filterBar_ = nullptr;  // a child of the window
    CControlLayout layout_;
    // Place changes of requests reach the list once per tick of this timer.
    QTimer placeTimer_;
    CServerHelpDlg* help_ = nullptr;

    QIcon icon_;
    QString m_baseCaption;
    bool closed_ = false;
    // Name of the participant the operator selected in the list.
    std::optional<std::string> selectedName_;
};
