/*
 * Records controls of an owner widget with anchor flags, and later moves them when the owner's
 * size changes. Controls are identified by ControlId: they are looked up through FindControl when
 * recorded, and matched again by id when Apply walks the owner's direct children. The geometry
 * comes from ComputeAnchoredRect, which handles each axis separately with AnchorSpan, using the
 * recorded rectangle, the reference client rectangle and the current one.
 */
#include "control_layout.h"

QString ControlName(int id) { return QStringLiteral("id%1").arg(id); }

int ControlId(const QWidget* widget) {
    const QVariant property = widget->property(kControlIdProperty);
    // A set property wins over the object name. A name such as "id1003" gives 1003, while "id" or
    // "idx" gives -1.
    if (property.isValid()) return property.toInt();
    const QString name = widget->objectName();
    if (!name.startsWith(QLatin1String("id"))) return -1;
    bool ok = false;
    const int id = name.mid(2).toInt(&ok);
    return ok ? id : -1;
}

QWidget* FindControl(const QWidget* owner, int id, Qt::FindChildOptions where) {
    if (!owner) return nullptr;
    // The first matching child in findChildren order is returned.
    for (QWidget* child : owner->findChildren<QWidget*>(where))
        if (ControlId(child) == id) return child;
    return nullptr;
}

namespace {

// One axis of a rectangle: its left and right, or its top and bottom edge.
struct Span {
    int low;
    int high;
    int Length() const { return high - low; }
};

// The flags that act on one axis.
struct AxisFlags {
    unsigned anchorLow;
    unsigned anchorHigh;
    unsigned centre;
    unsigned fixed;
};
constexpr AxisFlags kHorizontal{ANCHOR_LEFT, ANCHOR_RIGHT, CENTRE_H, FIXED_WIDTH};
constexpr AxisFlags kVertical{ANCHOR_TOP, ANCHOR_BOTTOM, CENTRE_V, FIXED_HEIGHT};

// Later rules override earlier ones for the same edge; the halvings truncate
// toward zero like C integer division.
Span AnchorSpan(Span cur, Span reg, Span ref, Span cl, unsigned flags, const AxisFlags& axis) {
    Span out = cur;
    // An anchored low edge alone keeps the current span; with a fixed size, the recorded length is
    // restored from the current low edge.
    if ((flags & axis.anchorLow) && (flags & axis.fixed)) out.high = cur.low + reg.Length();
    if (flags & axis.anchorHigh) {
        // The high edge keeps its recorded distance to the client's high edge. For a recorded span
        // of 10..60 in a client of 0..200 resized to 0..300, high becomes 160. With a fixed size,
        // low becomes 110; without it, low stays where it is and the control stretches.
        out.high = reg.high + (cl.high - ref.high);
        if (flags & axis.fixed) out.low = out.high - reg.Length();
    }
    if (flags & axis.centre) {
        // The span shifts by how far the client's centre moved: for the same spans, d = 150 - 100
        // = 50, giving 60..110.
        const int d = (cl.low + cl.high) / 2 - (ref.low + ref.high) / 2;
        out.low = reg.low + d;
        out.high = reg.high + d;
    }
    return out;
}

Span Horizontal(const LayoutRect& r) { return {r.left, r.right}; }
Span Vertical(const LayoutRect& r) { return {r.top, r.bottom}; }

}  // namespace

LayoutRect ComputeAnchoredRect(const LayoutRect& cur, const LayoutRect& reg, const LayoutRect& ref,
                               const LayoutRect& cl, unsigned flags) {
    const Span h = AnchorSpan(Horizontal(cur), Horizontal(reg), Horizontal(ref), Horizontal(cl),
                              flags, kHorizontal);
    const Span v =
        AnchorSpan(Vertical(cur), Vertical(reg), Vertical(ref), Vertical(cl), flags, kVertical);
    return {h.low, v.low, h.high, v.high};
}

bool CControlLayout::AddControl(int id, unsigned flags) {
    QWidget* control = FindControl(m_owner, id);
    if (!control) return false;
    // The stored rectangle is the control's geometry at this call, and Apply measures it against
    // m_reference.
    m_entries.push_back({id, flags, LayoutRect::FromQRect(control->geometry())});
    return true;
}

std::optional<CControlLayout::Entry> CControlLayout::Find(int id) const {
    for (const Entry& e : m_entries)
        if (e.id == id) return e;
    return std::nullopt;
}

void CControlLayout::Apply() {
    if (!m_owner || m_entries.empty()) return;
    const LayoutRect client = LayoutRect::FromQRect(m_owner->rect());
    // Hidden controls are laid out like visible ones, so a hidden tree comes
    // back at the size that fits the window.
    const auto children = m_owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        const int id = ControlId(child);
        // Children without an id, or whose id was never recorded, are left alone.
        if (id < 0) continue;
        const auto entry = Find(id);
        if (!entry) continue;
        const LayoutRect cur = LayoutRect::FromQRect(child->geometry());
        const LayoutRect next =
            ComputeAnchoredRect(cur, entry->rect, m_reference, client, entry->flags);
        // Only changed rectangles are set, so an unchanged layout moves nothing.
        if (next != cur) child->setGeometry(next.ToQRect());
    }
}

void CControlLayout::Reset() {
    m_owner = nullptr;
    m_reference = {};
    m_entries.clear();
}
