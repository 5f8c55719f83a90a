// The server's main window: the port field, the machine's address and host
// name, connect and disconnect, the organisation tree beside the participant
// list, and the status line. It owns the participant table (CServerCore),
// the listener and the message target through which the listener's workers
// reach this window's thread.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "allow_list.h"
#include "control_layout.h"
#include "dialog_runner.h"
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
struct ServerOptions;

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
    int WebBoardPort() const { return m_web ? m_web->BoundPort() : 0; }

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

    // Test seams: how the dialogs are shown (default: window-modal, the
    // command going on when the dialog finishes), and the message boxes.
    void SetDialogRunner(DialogRunner runner) { m_runDialog = std::move(runner); }
    CMessageBox& MessageBoxes() { return m_messageBox; }

    CServerCore& Core() { return m_core; }
    CRequestListener& Listener() { return m_listener; }
    CQtTreeView& TreeView() { return *m_treeView; }
    CQtListView& ListView() { return *m_listView; }
    COrgTreeList& Pane() { return *m_pane; }
    CFilterBar& FilterBar() { return *m_filterBar; }
    CControlLayout& Layout() { return m_layout; }
    QWidget* ClientArea() const { return m_area; }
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
    // What OK in the options dialog applies.
    void ApplyOptions(const ServerOptions& chosen);
    // Shows `dialog` (new, a child of this window) through the runner; `done`
    // gets its result. Requests are served while it is open.
    void RunDialog(QDialog* dialog, DialogDone done);
    // One of the window's dialogs is open already: it comes to the front
    // and true is returned, so that no second one is stacked on it.
    bool RaiseOpenDialog() const;
    QWidget* Control(int id) const { return FindControl(m_area, id); }

    ProgramInfo m_program;
    ServerSettings m_settings;
    CServerCore m_core;
    // Lines about connections refused and the web board, on standard error.
    StatusLog m_webLog{stderr};
    // Before the listener and the web board: both ask it until they end.
    AllowGate m_allowGate{[this](const std::string& text) { m_webLog.Write(text); }};
    std::string m_allowProblem;  // the unreadable AllowFrom entry; listening waits for a fix
    std::unique_ptr<QtMessageTarget> m_target;
    // What the listener is given: m_target, with the status texts coalesced.
    std::unique_ptr<CStatusLineTarget> m_listenerTarget;
    // After the targets, so that it is destroyed (and its workers ended)
    // before them.
    CRequestListener m_listener;
    std::unique_ptr<WebBoardHost> m_web;
    CMessageBox m_messageBox;
    DialogRunner m_runDialog{OpenWindowModal};
    // The dialog the window has open now, until it finished.
    QPointer<QDialog> m_openDialog;

    QWidget* m_area = nullptr;
    QLineEdit* m_portEdit = nullptr;
    QLineEdit* m_addressEdit = nullptr;
    QLineEdit* m_hostEdit = nullptr;
    QPushButton* m_connectButton = nullptr;
    QPushButton* m_disconnectButton = nullptr;
    QTreeWidget* m_tree = nullptr;
    QTreeView* m_list = nullptr;
    QLabel* m_status = nullptr;
    QAction* m_treeAction = nullptr;
    QAction* m_affiliationAction = nullptr;
    QAction* m_childOrgsAction = nullptr;
    QAction* m_changePlaceAction = nullptr;
    QAction* m_deleteAction = nullptr;

    CImageList m_personImages;
    CImageList m_levelImages;
    std::unique_ptr<CQtTreeView> m_treeView;
    std::unique_ptr<CQtListView> m_listView;
    std::unique_ptr<COrgTreeList> m_pane;
    CFilterBar* m_filterBar = nullptr;  // a child of the window
    CControlLayout m_layout;
    // Place changes of requests reach the list once per tick of this timer.
    QTimer m_placeTimer;
    CServerHelpDlg* m_help = nullptr;

    QIcon m_icon;
    QString m_baseCaption;
    bool m_closed = false;
    // Name of the participant the operator selected in the list.
    std::optional<std::string> m_selectedName;
};
