#include "help_window.h"

#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

// The page lives in a static library, whose resources are registered only
// when something asks for them.
static void RegisterHelpPage() { Q_INIT_RESOURCE(client_help); }

QWidget* CreateHelpWindow(QWidget* owner) {
    RegisterHelpPage();
    auto* window = new QWidget(owner, Qt::Window);
    window->setObjectName("helpWindow");
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("ZUVuviro ヘルプ"));
    auto* browser = new QTextBrowser(window);
    QFile page(QStringLiteral(":/client/client_help.html"));
    if (page.open(QIODevice::ReadOnly)) browser->setHtml(QString::fromUtf8(page.readAll()));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser);
    window->resize(480, 420);
    return window;
}
