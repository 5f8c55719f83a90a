#include "client_window_support.h"

#include "text_codec.h"

namespace {

// Text with no Shift JIS form becomes an empty string here.
std::string Sjis(const char* utf8) { return SjisFromUtf8(utf8).value_or(std::string()); }

}  // namespace

std::unique_ptr<CClientDlg> StartClientWindow(std::vector<std::unique_ptr<ClientSettings>>& kept,
                                              int port, const std::string& directory,
                                              const char* nameUtf8,
                                              const std::function<void(ClientSettings&)>& adjust) {
    auto settings = std::make_unique<ClientSettings>();
    settings->myName = Sjis(nameUtf8);
    settings->serverAddress = "127.0.0.1";
    settings->port = port;
    settings->places = {Sjis("在室"), Sjis("会議室"), Sjis("外出")};
    // Runs after the defaults, so it can override any of them before the window is constructed.
    if (adjust) adjust(*settings);
    auto dlg = std::make_unique<CClientDlg>(*settings, 300, directory);
    kept.push_back(std::move(settings));
    dlg->Start();
    return dlg;
}
