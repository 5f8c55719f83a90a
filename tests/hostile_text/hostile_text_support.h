// What both programs' hostile-text suites share: the table of names and
// places that try to be markup, a folder whose files tell when a widget
// opened them, and how to read what a widget really shows.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

class QAbstractItemView;
class QLabel;
class QModelIndex;

// A folder with an image file and a FIFO that records whether anything
// opened either of them. A reader of the FIFO is let go at once (it sees an
// empty file), so a widget that tries to load it does not hang the test.
class LoadWatch {
public:
    LoadWatch();
    ~LoadWatch();
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;

    std::string ImagePath() const;
    std::string FifoPath() const;
    // True once either file has been opened since the watch began.
    bool AnythingOpened();

private:
    QTemporaryDir dir_;
    int inotify_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fifoOpened_{false};
    std::thread releaser_;
};

struct HostileText {
    const char* tag;
    std::string name;   // UTF-8; "\" separates organisations
    std::string place;  // UTF-8
};
std::vector<HostileText> HostileTexts(const LoadWatch& watch);
// The row whose image is a device: tried only while nothing has been loaded,
// since a window that loads it reads without end instead of failing.
inline constexpr const char* kDeviceImageTag = "image from a device";

// The organisation path of a participant's name ("" for none) and its leaf.
std::string OrgPart(const std::string& name);
std::string LeafPart(const std::string& name);

// The characters a tooltip shows for the item, as a person hovering over it
// would get it; a null string when none opens.
QString ShownToolTip(QAbstractItemView& view, const QModelIndex& index);
// The characters a label shows.
QString ShownText(const QLabel& label);
