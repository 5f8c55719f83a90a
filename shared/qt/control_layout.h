// Keeps a resizable window's controls in place: each control is recorded with
// its rectangle when the window is set up, and on every resize its anchored
// edges keep their distance from the window's edges.
//
// Controls are absolutely positioned children of one plain widget (the
// owner, the window's client area) and are found by their numeric id: the
// property "controlId" that the dialog builder sets, else the object name
// ControlName(id), "id<n>". Rectangles here have an exclusive right and
// bottom edge (right = left + width), as the recorded arithmetic expects.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

constexpr unsigned ANCHOR_LEFT = 0x1;
constexpr unsigned ANCHOR_TOP = 0x2;
constexpr unsigned ANCHOR_RIGHT = 0x4;
constexpr unsigned ANCHOR_BOTTOM = 0x8;
constexpr unsigned CENTRE_H = 0x10;
constexpr unsigned CENTRE_V = 0x20;
constexpr unsigned FIXED_WIDTH = 0x10000;
constexpr unsigned FIXED_HEIGHT = 0x20000;

struct LayoutRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const LayoutRect&) const = default;

    static LayoutRect FromQRect(const QRect& r) {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    QRect ToQRect() const { return QRect(left, top, Width(), Height()); }
};

inline constexpr const char* kControlIdProperty = "controlId";

// Object name of the control with a numeric id ("id1003").
QString ControlName(int id);
// The control's numeric id (its "controlId", else the one in its name), or -1.
int ControlId(const QWidget* widget);
// The owner's child with that id (among its direct children unless `where`
// says otherwise), or null.
QWidget* FindControl(const QWidget* owner, int id,
                     Qt::FindChildOptions where = Qt::FindDirectChildrenOnly);

// Where a control goes for a client rectangle: the pure computation of Apply.
// cur: the control's rectangle now; reg: as recorded; ref: the client
// rectangle it was recorded against; cl: the client rectangle now.
LayoutRect ComputeAnchoredRect(const LayoutRect& cur, const LayoutRect& reg, const LayoutRect& ref,
                               const LayoutRect& cl, unsigned flags);

class CControlLayout {
public:
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* Owner() const { return m_owner; }
    void SetReference(const LayoutRect& rect) { m_reference = rect; }
    const LayoutRect& GetReference() const { return m_reference; }

    // False (and nothing recorded) when the owner has no control with that id.
    bool AddControl(int id, unsigned flags);

    struct Entry {
        int id;
        unsigned flags;
        LayoutRect rect;
    };
    // The first recorded entry with that id.
    std::optional<Entry> Find(int id) const;

    // Moves every recorded control for the owner's current client rectangle.
    void Apply();
    void Reset();

private:
    QWidget* m_owner = nullptr;
    LayoutRect m_reference;
    std::vector<Entry> m_entries;
};
