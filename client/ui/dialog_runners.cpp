/*
 * Builds each real dialog on the heap, fills it from the caller's values, and passes it to
 * OpenDialog, which runs it through ShowDialog with OpenWindowModal. The completion lambda
 * captures the dialog pointer and turns the int result into a bool. Each runner's own lambda then
 * reads the dialog's fields back and passes them to the caller's done callback.
 */
#include "dialog_runners.h"

#include <QDialog>
#include <utility>

#include "combi_place_dlg.h"
#include "connect_prop_dlg.h"
#include "dialog_runner.h"
#include "place_list_dlg.h"
#include "temp_place_dlg.h"

namespace {

// Opens `dialog` window-modal through the one shared runner; `finish` runs
// once with its result, after which the dialog is deleted.
template <typename Dialog, typename Finish>
void OpenDialog(Dialog* dialog, Finish finish) {
    // Only QDialog::Accepted counts as OK; any other result, Rejected included, reaches finish as
    // false.
    ShowDialog(OpenWindowModal, dialog, [dialog, finish = std::move(finish)](int result) {
        finish(*dialog, result == QDialog::Accepted);
    });
}

}  // namespace

void RunConnectPropDialog(QWidget* parent, const ConnectValues& values,
                          std::function<void(bool, const ConnectValues&)> done) {
    auto* dialog = new CConnectPropDlg(values, parent);
    OpenDialog(dialog, [done = std::move(done), values](CConnectPropDlg& d, bool ok) {
        // After Cancel the caller gets back the values it passed in, not what a refused OK may
        // have left in the dialog's Values().
        done(ok, ok ? d.Values() : values);
    });
}

void RunTempPlaceDialog(QWidget* parent, const std::string& text,
                        std::function<void(bool, const std::string&)> done) {
    auto* dialog = new CTempPlaceDlg(parent);
    dialog->m_tempText = text;
    OpenDialog(dialog,
               [done = std::move(done)](CTempPlaceDlg& d, bool ok) { done(ok, d.m_tempText); });
}

void RunCombiPlaceDialog(QWidget* parent, const std::vector<std::string>& places,
                         const std::string& combination, const std::string& separator,
                         std::function<void(bool, const std::string&, const std::string&)> done) {
    auto* dialog = new CCombiPlaceDlg(parent);
    dialog->m_places = places;
    dialog->m_combination = combination;
    dialog->m_separator = separator;
    OpenDialog(dialog, [done = std::move(done)](CCombiPlaceDlg& d, bool ok) {
        done(ok, d.m_combination, d.m_separator);
    });
}

void RunPlaceListDialog(QWidget* parent, const std::vector<std::string>& places,
                        std::function<void(bool, const std::vector<std::string>&)> done) {
    auto* dialog = new CPlaceListDlg(parent);
    dialog->m_places = places;
    OpenDialog(dialog,
               [done = std::move(done)](CPlaceListDlg& d, bool ok) { done(ok, d.m_places); });
}
