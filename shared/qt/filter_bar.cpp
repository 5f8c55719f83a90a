/*
 * Sits between a host list and the user's typing: the CFilteredListView member wraps the host's
 * CQtListView and becomes what the host fills and sorts through. Build lays out the label, field
 * and count. Each text change sets the filter under the host's view lock and refreshes the count,
 * and the rows' shown callback refreshes it as well. FollowHeaderSort hooks the list header so
 * that a filtered view is sorted again after the pane has updated its sort settings.
 */
#include "filter_bar.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeView>

#include "qt_list_view.h"
#include "sjis_widgets.h"

namespace {

const char* const kFilterLabel = "絞り込み";
const char* const kPersons = " 人";

// 3400 -> "3,400".
QString Grouped(int value) {
    // Negative counts show as 0. Commas go in from the right so earlier insertion points do not
    // move: "1234567" becomes "1234,567", then "1,234,567".
    QString digits = QString::number(value < 0 ? 0 : value);
    for (int at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

}  // namespace

void CFilterField::keyPressEvent(QKeyEvent* event) {
    // Escape empties the field and goes no further: it must not reach the
    // window, where it would mean Cancel.
    if (event->key() == Qt::Key_Escape) {
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

CFilterBar::CFilterBar(CQtListView& list, const std::vector<std::string>& names,
                       const std::vector<std::string>& places, std::mutex& viewLock,
                       QWidget* parent)
    : QWidget(parent), m_list(list), m_viewLock(viewLock), m_rows(list, names, places) {
    // m_rows is declared before the widget pointers, so it is already built when Build runs and
    // hands it the shown callback.
    Build();
}

CFilterBar::CFilterBar(CQtListView& list, const IParticipantRows& participants,
                       std::mutex& viewLock, QWidget* parent)
    : QWidget(parent), m_list(list), m_viewLock(viewLock), m_rows(list, participants) {
    Build();
}

void CFilterBar::Build() {
    setObjectName(QStringLiteral("filterBar"));
    // Height the bar's own; every pixel more belongs to the window's controls.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(QString::fromUtf8(kFilterLabel), this);
    m_field = new CFilterField(this);
    m_field->setObjectName(QStringLiteral("filterEdit"));
    m_field->setClearButtonEnabled(true);
    label->setBuddy(m_field);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("filterCount"));
    m_count->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addWidget(m_field, 1);
    row->addWidget(m_count);
    // The count follows every change of the shown rows, not only those caused by typing.
    m_rows.SetOnShown([this] { UpdateCount(); });
    connect(m_field, &QLineEdit::textChanged, this, &CFilterBar::OnTextChanged);
    // Shows the listed total before anything is typed.
    UpdateCount();
}

void CFilterBar::PlaceAtTop(QWidget* window) {
    // Only a box layout can take the bar at index 0; a window with any other layout or none is
    // left unchanged.
    if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) {
        box->insertWidget(0, this);
        window->resize(window->width(), window->height() + sizeHint().height());
    }
}

void CFilterBar::FollowHeaderSort(const OrgPaneSettings& settings) {
    // Qt calls slots in connection order, so when this is connected after the pane's own header
    // handler, the pane has already updated `settings`; `settings` is captured by reference and
    // must outlive the bar.
    connect(m_list.Widget()->header(), &QHeaderView::sectionClicked, this, [this, &settings] {
        std::lock_guard lock(m_viewLock);
        // Without a filter the host list is the view and the pane's own sort has done the work;
        // only columns 0 and 1 are sorted here.
        if (!m_rows.Active() || (settings.sortColumn != 0 && settings.sortColumn != 1)) return;
        SortList(m_rows, settings.sortColumn, settings.sortOrder);
    });
}

QString CFilterBar::CountText(int shown, int listed, bool filtering) {
    const QString persons = QString::fromUtf8(kPersons);
    if (!filtering) return Grouped(listed) + persons;
    return Grouped(shown) + QStringLiteral(" / ") + Grouped(listed) + persons;
}

void CFilterBar::OnTextChanged(const QString& text) {
    std::lock_guard lock(m_viewLock);
    // Text Shift-JIS cannot carry is in no name or place: nothing matches.
    m_rows.SetFilter(SjisFromQString(text));
    UpdateCount();
}

void CFilterBar::UpdateCount() {
    m_count->setText(CountText(m_rows.ShownCount(), m_rows.ListedCount(), m_rows.Active()));
}
