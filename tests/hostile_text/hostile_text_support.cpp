/*
 * LoadWatch sets up a temporary directory holding a small PNG and a FIFO, and AnythingOpened
 * reports whether anything opened a file there. It learns this from inotify open events, or from a
 * background thread that keeps opening the FIFO's writing end. HostileTexts builds name and place
 * pairs whose markup points at those paths, so the watch must exist first. ShownText and
 * ShownToolTip return, as plain text, what a label or an item's tooltip displays.
 */
#include "hostile_text_support.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <chrono>

LoadWatch::LoadWatch() {
    // A real, readable image, so that a widget which does load it would succeed and its open would
    // be seen.
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(QString::fromStdString(ImagePath()), "PNG");
    ::mkfifo(FifoPath().c_str(), 0600);
    // Non-blocking, so the drain loop in AnythingOpened stops once no event is queued; without
    // inotify only the FIFO thread reports.
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ >= 0)
        ::inotify_add_watch(inotify_, dir_.path().toLocal8Bit().constData(), IN_OPEN);
    releaser_ = std::thread([this] {
        const std::string fifo = FifoPath();
        while (!stop_) {
            // Opening the writing end without waiting works only while a
            // reader has it open; closing it again ends that reader's read.
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                fifoOpened_ = true;
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

LoadWatch::~LoadWatch() {
    // Setting stop_ before the join lets the loop end within one 5 ms sleep, and the inotify
    // descriptor is closed only after that.
    stop_ = true;
    releaser_.join();
    if (inotify_ >= 0) ::close(inotify_);
}

std::string LoadWatch::ImagePath() const { return dir_.filePath("picture.png").toStdString(); }
std::string LoadWatch::FifoPath() const { return dir_.filePath("pipe").toStdString(); }

bool LoadWatch::AnythingOpened() {
    if (inotify_ >= 0) {
        alignas(inotify_event) char buffer[4096];
        while (::read(inotify_, buffer, sizeof buffer) > 0) fifoOpened_ = true;
    }
    // Nothing resets the flag, so once any open is seen, every later call returns true.
    return fifoOpened_;
}

std::vector<HostileText> HostileTexts(const LoadWatch& watch) {
    const std::string image = watch.ImagePath();
    const std::string fifo = watch.FifoPath();
    return {
        {"markup", "<b>営業部</b>\\<i>山田</i>", "<font color=red>外出</font>"},
        {"image from a FIFO", "<img src=\"" + fifo + "\">佐藤", "<img src=\"" + fifo + "\">会議"},
        {"image from a file", "<img src=\"" + image + "\">\\鈴木", "<img src='" + image + "'>"},
        {"entities", "&lt;&amp;&#x41;&nbsp;\\&quot;田中&quot;", "&copy; &#12354;"},
        {"heading", "<h1>開発部</h1>\\<h1>高橋</h1>", "<h1>帰宅</h1>"},
        {"rich text marker", "<qt><table><tr><td>渡辺", "<!DOCTYPE html><p>在席"},
        {"link", "<a href=\"file:///etc/passwd\">中村</a>", "<a href='http://x/'>x</a>"},
        {"long run without spaces", std::string(200, 'W'), std::string(120, 'x') + "<br>"},
        // Last: a widget that loads images would read this one without end.
        {kDeviceImageTag, "<img src=\"/dev/zero\">伊藤", "<img src=\"/dev/zero\">"},
    };
}

// Splits at the last backslash: a\b\c gives a\b here and c from LeafPart; with no backslash the
// organisation is empty and the leaf is the whole name.
std::string OrgPart(const std::string& name) {
    const auto cut = name.rfind('\\');
    return cut == std::string::npos ? std::string() : name.substr(0, cut);
}

std::string LeafPart(const std::string& name) {
    const auto cut = name.rfind('\\');
    return cut == std::string::npos ? name : name.substr(cut + 1);
}

QString ShownText(const QLabel& label) {
    // Follows the label's own choice of format, and rich text goes through QTextDocument, so
    // <b>x</b> under AutoText yields x.
    const bool rich = label.textFormat() == Qt::RichText ||
                      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    if (!rich) return label.text();
    QTextDocument document;
    document.setHtml(label.text());
    return document.toPlainText();
}

namespace {

// Hiding a tooltip takes a while; deleting its label ends it at once, and
// the next one starts afresh.
void DropToolTips() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel")) delete widget;
}

}  // namespace

QString ShownToolTip(QAbstractItemView& view, const QModelIndex& index) {
    DropToolTips();
    view.scrollTo(index);
    const QPoint at = view.visualRect(index).center();
    // The help event carries the item's centre in viewport and global coordinates and is delivered
    // at once, as hovering there would deliver it.
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    QString shown;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* tip = qobject_cast<QLabel*>(widget);
        // Empty when no tip became visible; if several are visible, the last one found is
        // returned.
        if (tip && widget->inherits("QTipLabel") && widget->isVisible()) {
            // Laying out and painting is where a guessed image would load.
            (void)tip->grab();
            shown = ShownText(*tip);
        }
    }
    DropToolTips();
    return shown;
}
