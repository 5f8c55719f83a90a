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
    : QWidget(parent), list_(list), viewLock_(viewLock), rows_(list, names, places) {
    Build();
}

CFilterBar::CFilterBar(CQtListView& list, const IParticipantRows& participants,
                       std::mutex& viewLock, QWidget* parent)
    : QWidget(parent), list_(list), viewLock_(viewLock), rows_(list, participants) {
    Build();
}

void CFilterBar::Build() {
    setObjectName(QStringLiteral("filterBar"));
    // Height the bar's own; every pixel more belongs to the window's controls.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(QString::fromUtf8(kFilterLabel), this);
    field_ = new CFilterField(this);
    field_->setObjectName(QStringLiteral("filterEdit"));
    field_->setClearButtonEnabled(true);
    label->setBuddy(field_);
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("filterCount"));
    count_->setTextFormat(Qt::PlainText);
    row->addWidget(label);
    row->addWidget(field_, 1);
    row->addWidget(count_);
    rows_.SetOnShown([this] { UpdateCount(); });
    connect(field_, &QLineEdit::textChanged, this, &CFilterBar::OnTextChanged);
    UpdateCount();
}

void CFilterBar::PlaceAtTop(QWidget* window) {
    if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) {
        box->insertWidget(0, this);
        window->resize(window->width(), window->height() + sizeHint().height());
    }
}

void CFilterBar::FollowHeaderSort(const OrgPaneSettings& settings) {
    connect(list_.Widget()->header(), &QHeaderView::sectionClicked, this, [this, &settings] {
        std::lock_guard lock(viewLock_);
        if (!rows_.Active() || (settings.sortColumn != 0 && settings.sortColumn != 1)) return;
        SortList(rows_, settings.sortColumn, settings.sortOrder);
    });
}

QString CFilterBar::CountText(int shown, int listed, bool filtering) {
    const QString persons = QString::fromUtf8(kPersons);
    if (!filtering) return Grouped(listed) + persons;
    return Grouped(shown) + QStringLiteral(" / ") + Grouped(listed) + persons;
}

void CFilterBar::OnTextChanged(const QString& text) {
    std::lock_guard lock(viewLock_);
    // Text Shift-JIS cannot carry is in no name or place: nothing matches.
    rows_.SetFilter(SjisFromQString(text));
    UpdateCount();
}

void CFilterBar::UpdateCount() {
    count_->setText(CountText(rows_.ShownCount(), rows_.ListedCount(), rows_.Active()));
}
