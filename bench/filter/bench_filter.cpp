// Cost of one keystroke in the filter field: the participants of the
// selected organisation (the root, descendants listed, so every participant)
// are matched again and the list is refilled with the matches.
//
// N participants in three organisation levels (one group per ten), places
// mixing ASCII, full-width letters and katakana. Keystrokes:
//   first:   "r" typed into an empty field (the fill runs once more and the
//            rows are kept from then on);
//   all:     a text every row matches ("r" -> "R", the list shows N rows);
//   narrow:  "room 12" typed a letter at a time (each step timed, the
//            worst reported);
//   none:    a text no row matches;
//   clear:   back to the empty field (the plain fill).
// The list is the in-memory list, and, in builds with the windows, the
// window's list (run with QT_QPA_PLATFORM=offscreen).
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

struct Figures {
    double first = 0, all = 0, narrow = 0, none = 0, clear = 0;
    int listed = 0, allShown = 0, narrowShown = 0;
};

double Time(const std::function<void()>& f) {
    const auto t0 = Clock::now();
    f();
    return Ms(Clock::now() - t0);
}

Figures Measure(Board& b, IListView& list) {
    std::unique_ptr<CFilteredListView> filtered;
    filtered = std::make_unique<CFilteredListView>(list, b.names, b.places, [&] {
        FillListForNode(b.tree.Selected(), *filtered, b.tree, b.names, b.places, true, false);
        SortList(*filtered, 0, 1);
    });
    FillListForNode(b.tree.Selected(), *filtered, b.tree, b.names, b.places, true, false);
    SortList(*filtered, 0, 1);

    Figures f;
    f.first = Time([&] { filtered->SetFilter(std::string("r")); });
    f.listed = filtered->ListedCount();
    f.all = Time([&] { filtered->SetFilter(std::string("R")); });
    f.allShown = filtered->ShownCount();
    const std::string typed = "room 12";
    for (std::size_t len = 2; len <= typed.size(); ++len) {
        f.narrow = std::max(f.narrow, Time([&] { filtered->SetFilter(typed.substr(0, len)); }));
    }
    f.narrowShown = filtered->ShownCount();
    f.none = Time([&] { filtered->SetFilter(std::string("zzz")); });
    f.clear = Time([&] { filtered->SetFilter(std::string()); });
    return f;
}

void Print(const char* list, int n, const Figures& f) {
    std::printf("%-7s %7d %8.1f %8.1f %9.1f %7.1f %8.1f %8d %8d\n", list, n, f.first, f.all,
                f.narrow, f.none, f.clear, f.allShown, f.narrowShown);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
#ifdef ZV_BENCH_QT_LIST
    QApplication app(argc, argv);
#endif
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    std::printf("%-7s %7s %8s %8s %9s %7s %8s %8s %8s\n", "list", "N", "first", "all", "narrow",
                "none", "clear", "all rows", "narrow");
    for (const int n : {10000, 100000}) {
        if (only != 0 && n != only) continue;
        Board b;
        Make(b, n);
        {
            MemoryListView list;
            Print("memory", n, Measure(b, list));
        }
#ifdef ZV_BENCH_QT_LIST
        {
            QTreeView widget;
            widget.resize(400, 600);
            CQtListView list(&widget);
            widget.show();
            app.processEvents();
            Print("window", n, Measure(b, list));
        }
#endif
    }
    return 0;
}
