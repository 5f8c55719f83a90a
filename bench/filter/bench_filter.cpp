// Cost of one keystroke in the filter field: the participants of the
// selected organisation (the root, descendants listed, so every participant)
// are matched again and the list is given the matches.
//
// N participants in three organisation levels (one group per ten), places
// mixing ASCII, full-width letters and katakana. Keystrokes, in order:
//   first:   "r" typed into an empty field (the list's rows are kept from
//            then on);
//   all:     a text every row matches (the list shows N rows);
//   narrow:  the text grows: only the rows shown are matched again;
//   widen:   a letter taken away: every kept row is matched again;
//   none:    a text no row matches;
//   clear:   back to the empty field (the kept rows go back to the list).
// For comparison, the fill of the list for the organisation (what selecting
// it, or a change of the table, costs) with and without a filter.
// Wall time and the thread's processor time: on a busy shared machine the
// latter is the steadier figure.
// The list is the in-memory list, and, in builds with the windows, the
// window's list (run with QT_QPA_PLATFORM=offscreen).
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filtered_list_view.h"
#include "memory_views.h"
#include "org_tree.h"

#ifdef ZV_BENCH_QT_LIST
#include <QApplication>
#include <QTreeView>

#include "qt_list_view.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Board {
    std::vector<std::string> names;
    std::vector<std::string> places;
    MemoryTreeView tree;
};

void Make(Board& b, int n) {
    // "ＲＯＯＭ", "会議室", "ｶｲｷﾞｼﾂ" in Shift-JIS.
    const std::string fullRoom = "\x82\x71\x82\x6e\x82\x6e\x82\x6c";
    const std::string kaigishitsu = "\x89\xef\x8b\x63\x8e\xba";
    const std::string halfKana = "\xb6\xb2\xb7\xde\xbc\xc2";
    for (int k = 0; k < n; ++k) {
        const int group = k / 10;
        b.names.push_back("Dept" + std::to_string(group % 10) + "\\Sect" +
                          std::to_string((group / 10) % 10) + "\\Group" + std::to_string(group) +
                          "\\Person" + std::to_string(k));
        switch (k % 4) {
            case 0:
                b.places.push_back("Room " + std::to_string(k % 5000));
                break;
            case 1:
                b.places.push_back(fullRoom + " " + std::to_string(k % 700));
                break;
            case 2:
                b.places.push_back(kaigishitsu + halfKana);
                break;
            default:
                b.places.push_back("Home");
                break;
        }
        AddPathToTree(b.tree, b.names.back(), "All", 4);
    }
    b.tree.Select(b.tree.Root());
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

Timing Time(const std::function<void()>& f) {
    const double c0 = ThreadCpuMs();
    const auto t0 = Clock::now();
    f();
    return {Ms(Clock::now() - t0), ThreadCpuMs() - c0};
}

void Print(const char* list, int n, const char* keystroke, const Timing& t, int shown) {
    std::printf("%-7s %7d %-22s %8.1f %8.1f %8d\n", list, n, keystroke, t.wall, t.cpu, shown);
    std::fflush(stdout);
}

void Measure(const char* name, Board& b, IListView& list) {
    const int n = static_cast<int>(b.names.size());
    std::unique_ptr<CFilteredListView> filtered;
    auto refill = [&] {
        FillListForNode(b.tree.Selected(), *filtered, b.tree, b.names, b.places, true, false);
        SortList(*filtered, 0, 1);
    };
    filtered = std::make_unique<CFilteredListView>(list, b.names, b.places);
    refill();
    auto key = [&](const char* label, const std::string& text) {
        const Timing t = Time([&] { filtered->SetFilter(text); });
        Print(name, n, label, t, filtered->ShownCount());
    };
    key("first \"r\"", "r");
    key("all rows \"R\"", "R");
    key("narrow \"ro\"", "ro");
    key("narrow \"room\"", "room");
    key("narrow \"room 12\"", "room 12");
    key("widen \"room 1\"", "room 1");
    key("none \"zzz\"", "zzz");
    key("room", "room");
    const Timing filled = Time(refill);
    Print(name, n, "refill with \"room\"", filled, filtered->ShownCount());
    key("clear", "");
    const Timing plain = Time(refill);
    Print(name, n, "refill, no filter", plain, filtered->ShownCount());
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZV_BENCH_QT_LIST
    QApplication app(argc, argv);
#endif
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    std::printf("%-7s %7s %-22s %8s %8s %8s\n", "list", "N", "keystroke", "wall ms", "cpu ms",
                "shown");
    for (const int n : {10000, 100000}) {
        if (only != 0 && n != only) continue;
        Board b;
        Make(b, n);
        {
            MemoryListView list;
            Measure("memory", b, list);
        }
#ifdef ZV_BENCH_QT_LIST
        {
            QTreeView widget;
            widget.resize(400, 600);
            CQtListView list(&widget);
            widget.show();
            app.processEvents();
            Measure("window", b, list);
        }
#endif
    }
    return 0;
}
