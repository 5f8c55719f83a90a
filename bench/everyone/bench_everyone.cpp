// Cost of rebuilding the everyone window from a snapshot: ShowData with the
// root selected and the participants of child organisations listed, so the
// list holds everyone. Participants sit in organisations of three levels,
// one organisation per ten participants:
//   balanced: 10 departments x 10 sections x (N / 1000) groups,
//   wide:     1 department x 1 section x (N / 10) groups.
// "first" rebuilds into an empty window, "again" rebuilds over the tree the
// first one left (open branches collected and restored). The time per
// participant should stay flat as N grows. The sizes end at the board's
// participant limit: a larger board is one the server refuses to hold.
//
// Run with QT_QPA_PLATFORM=offscreen. Arguments "balanced" or "wide" and a
// count limit the run to that shape and size.
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "everyone_dlg.h"
#include "org_tree.h"
#include "protocol.h"
#include "qt_list_view.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Snapshot {
    std::vector<std::string> names;
    std::vector<std::string> places;
};

Snapshot Make(int n, bool wide) {
    Snapshot s;
    s.names.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const int group = k / 10;
        const int dept = wide ? 0 : group % 10;
        const int section = wide ? 0 : (group / 10) % 10;
        s.names.push_back("Dept" + std::to_string(dept) + "\\Sect" + std::to_string(section) +
                          "\\Group" + std::to_string(group) + "\\Person" + std::to_string(k));
        s.places.push_back(k % 3 == 0 ? "Office" : (k % 3 == 1 ? "Home" : "Meeting"));
    }
    return s;
}

// Best of `runs` (the first run of each kind is timed separately).
double Best(int runs, const std::function<double()>& once) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, once());
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string onlyShape = argc > 1 ? argv[1] : "";
    const int onlyCount = argc > 2 ? std::atoi(argv[2]) : 0;
    std::printf("%-9s %8s %10s %10s %12s %6s\n", "shape", "N", "first ms", "again ms", "again us/N",
                "rows");
    for (const bool wide : {false, true}) {
        if (!onlyShape.empty() && onlyShape != (wide ? "wide" : "balanced")) continue;
        for (const int n : {1000, 10000, static_cast<int>(kMaxParticipants)}) {
            if (onlyCount != 0 && n != onlyCount) continue;
            const Snapshot s = Make(n, wide);
            const int runs = n >= 100000 ? 2 : 5;
            int rows = 0;
            const double first = Best(runs, [&] {
                CEveryoneDlg e(".");
                e.m_paneSettings.viewFlags = VIEW_CHILD_ORGS;
                e.m_rootName = "All";
                e.Create(nullptr, {});
                const auto t0 = Clock::now();
                e.ShowData(s.names, s.places);
                const auto t1 = Clock::now();
                rows = e.ListView()->RowCount();
                return Ms(t1 - t0);
            });
            CEveryoneDlg e(".");
            e.m_paneSettings.viewFlags = VIEW_CHILD_ORGS;
            e.m_rootName = "All";
            e.Create(nullptr, {});
            e.ShowData(s.names, s.places);
            const double again = Best(runs, [&] {
                const auto t0 = Clock::now();
                e.ShowData(s.names, s.places);
                return Ms(Clock::now() - t0);
            });
            std::printf("%-9s %8d %10.1f %10.1f %12.2f %6d\n", wide ? "wide" : "balanced", n, first,
                        again, again * 1000.0 / n, rows);
            std::fflush(stdout);
        }
    }
    return 0;
}
