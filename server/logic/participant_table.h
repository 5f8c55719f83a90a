// The server's participant table: names and places in order of first
// arrival, with a name index. A position is an entry's place in that order
// (0 for the first), as the list rows and the operator's commands use it.
//
// Not thread-safe: the owner (CServerCore) guards it with its view lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "org_tree.h"

class CParticipantTable final : public IParticipantRows {
public:
    struct Entry {
        std::string name;
        std::string place;
    };

private:
    // Every entry has a serial number, given in order of arrival and kept
    // through renames, so table order is serial order. An order-statistic
    // tree keyed by serial gives position -> entry and serial -> position in
    // O(log n), and a removal is O(log n) too: nothing behind the removed
    // entry moves, where a vector would shift every later entry (about
    // 0.65 ms at 100,000). Walking the tree in order costs O(1) per entry,
    // so the list reply and the file stay linear. A vector with holes and
    // a counting tree beside it would need a compaction now and then, a
    // pause that grows with the table; the tree never needs one.
    using Tree =
        __gnu_pbds::tree<std::uint64_t, Entry, std::less<std::uint64_t>, __gnu_pbds::rb_tree_tag,
                         __gnu_pbds::tree_order_statistics_node_update>;

public:
    // Walks the entries in table order.
    class const_iterator {
    public:
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        const_iterator() = default;
        const Entry& operator*() const { return m_at->second; }
        const Entry* operator->() const { return &m_at->second; }
        const_iterator& operator++() {
            ++m_at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++m_at;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_at == other.m_at; }

    private:
        friend class CParticipantTable;
        explicit const_iterator(Tree::const_iterator at) : m_at(at) {}
        Tree::const_iterator m_at;
    };

    const_iterator begin() const { return const_iterator(m_entries.begin()); }
    const_iterator end() const { return const_iterator(m_entries.end()); }

    std::size_t Size() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    // Positions from 0 to Size() - 1; O(log n).
    const Entry& At(std::size_t position) const;
    const std::string& NameAt(std::size_t position) const override { return At(position).name; }
    const std::string& PlaceAt(std::size_t position) const override { return At(position).place; }
    // Position of the first entry (in table order) whose name folds to the
    // same key as `name` (A-Z folded), or -1.
    int Find(std::string_view name) const;

    void Append(std::string name, std::string place);
    void SetPlace(std::size_t position, std::string place);
    // The entry keeps its position.
    void Rename(std::size_t position, std::string name);
    void Erase(std::size_t position);
    void Clear();

    // IParticipantRows
    std::size_t Count() const override { return Size(); }
    void ForEach(const RowVisitor& visit) const override;

private:
    Tree::iterator Locate(std::size_t position);
    void IndexAdd(const std::string& name, std::uint64_t serial);
    void IndexRemove(const std::string& name, std::uint64_t serial);

    Tree m_entries;
    std::uint64_t m_nextSerial = 0;
    // Participant key (the name with A-Z folded) -> serials of the entries
    // holding it, ascending. More than one only for names that fold the same
    // (a rename onto a name already there, or such twins loaded from the
    // file); lookups take the first, as a scan from the front would. Serials
    // do not change when an entry before them leaves: no key needs rewriting.
    std::unordered_map<std::string, std::vector<std::uint64_t>> m_index;
};
