#include "control_layout.h"

QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }

int ControlId(const QWidget* widget) {
    const QVariant property = widget->property(kControlIdProperty);
    if (property.isValid()) return property.toInt();
    const QString name = widget->objectName();
    if (!name.startsWith(QLatin1String("id"))) return -1;
    bool ok = false;
    const int id = name.mid(2).toInt(&ok);
    return ok ? id : -1;
}

QWidget* FindControl(const QWidget* owner, int id) {
    if (!owner) return nullptr;
    for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (ControlId(child) == id) return child;
    return nullptr;
}

LayoutRect ComputeAnchoredRect(const LayoutRect& cur, const LayoutRect& reg, const LayoutRect& ref,
                               const LayoutRect& cl, unsigned flags) {
    LayoutRect out = cur;
    // Later rules override earlier ones for the same edge; the halvings
    // truncate toward zero like C integer division.
    if ((flags & ANCHOR_LEFT) && (flags & FIXED_WIDTH)) out.right = cur.left + reg.Width();
    if (flags & ANCHOR_RIGHT) {
        out.right = reg.right + (cl.right - ref.right);
        if (flags & FIXED_WIDTH) out.left = out.right - reg.Width();
    }
    if (flags & CENTRE_H) {
        const int d = (cl.left + cl.right) / 2 - (ref.left + ref.right) / 2;
        out.left = reg.left + d;
        out.right = reg.right + d;
    }
    if ((flags & ANCHOR_TOP) && (flags & FIXED_HEIGHT)) out.bottom = cur.top + reg.Height();
    if (flags & ANCHOR_BOTTOM) {
        out.bottom = reg.bottom + (cl.bottom - ref.bottom);
        if (flags & FIXED_HEIGHT) out.top = out.bottom - reg.Height();
    }
    if (flags & CENTRE_V) {
        const int d = (cl.top + cl.bottom) / 2 - (ref.top + ref.bottom) / 2;
        out.top = reg.top + d;
        out.bottom = reg.bottom + d;
    }
    return out;
}

bool CControlLayout::AddControl(int id, unsigned flags) {
    QWidget* control = FindControl(owner_, id);
    if (!control) return false;
    entries_.push_back({id, flags, LayoutRect::FromQRect(control->geometry())});
    return true;
}

std::optional<CControlLayout::Entry> CControlLayout::Find(int id) const {
    for (const Entry& e : entries_)
        if (e.id == id) return e;
    return std::nullopt;
}

void CControlLayout::Apply() {
    if (!owner_ || entries_.empty()) return;
    const LayoutRect client = LayoutRect::FromQRect(owner_->rect());
    // Hidden controls are laid out like visible ones, so a hidden tree comes
    // back at the size that fits the window.
    const auto children = owner_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        const int id = ControlId(child);
        if (id < 0) continue;
        const auto entry = Find(id);
        if (!entry) continue;
        const LayoutRect cur = LayoutRect::FromQRect(child->geometry());
        const LayoutRect next =
            ComputeAnchoredRect(cur, entry->rect, reference_, client, entry->flags);
        if (next != cur) child->setGeometry(next.ToQRect());
    }
}

void CControlLayout::Reset() {
    owner_ = nullptr;
    reference_ = {};
    entries_.clear();
}
