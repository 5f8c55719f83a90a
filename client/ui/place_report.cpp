/*
 * Turns a place the program picks into the same combo selection and join that a user's choice
 * makes. A text found in settings.places is chosen by its index; any other text goes to the core's
 * last item as its temporary text. A remembered ShownPlace is applied again according to the kind
 * of its item. Both paths end in SelectAndJoin.
 */
#include "place_report.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <algorithm>

#include "client_dlg.h"

namespace {

void SelectAndJoin(CClientDlg& window, int index) {
    {
        // Blocked, the combo's change handlers do not run; only the join command acts on the new
        // index.
        const QSignalBlocker blocker(window.PlaceCombo());
        window.PlaceCombo()->setCurrentIndex(index);
    }
    window.OnCommand(CClientDlg::ID_JOIN);
}

}  // namespace

void ReportPlaceText(CClientDlg& window, ClientSettings& settings, const std::string& text) {
    CClientCore& core = window.Core();
    const auto& places = settings.places;
    const auto found = std::find(places.begin(), places.end(), text);
    int index = 0;
    if (found != places.end()) {
        index = static_cast<int>(found - places.begin());
        core.ChoosePlace(index);
    } else {
        // A text that is not on the list goes into the last item: with 5 items, index 4.
        index = core.PlaceCount() - 1;
        core.AcceptTemporaryPlace(index, text);
    }
    SelectAndJoin(window, index);
}

bool ReportShownPlace(CClientDlg& window, ClientSettings& settings, const ShownPlace& shown) {
    CClientCore& core = window.Core();
    const int index = shown.selection;
    // An index that is no longer valid is not joined, and the caller learns this from the false
    // result.
    if (index < 0 || index >= core.PlaceCount()) return false;
    if (core.IsTemporaryIndex(index)) {
        core.AcceptTemporaryPlace(index, shown.tempPlace);
    } else if (core.IsCombinationIndex(index)) {
        core.AcceptCombinationPlace(index, settings.combiPlace);
    } else {
        core.ChoosePlace(index);
    }
    settings.tempPlace = shown.tempPlace;
    SelectAndJoin(window, index);
    return true;
}
