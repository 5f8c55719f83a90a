// The client's reply handling on arbitrary blocks: each piece of the input
// is one reply block, handed over as the connector hands it.
#include "client_core.h"
#include "fuzz_support.h"

namespace {

class MemoryClipboard : public IClipboard {
public:
    bool Read(ClipboardContent& content) override {
        content = held;
        return true;
    }
    bool Write(const ClipboardContent& content) override {
        held = content;
        return true;
    }
    ClipboardContent held;
};

class SilentView : public IClientView {
public:
    void SetStatusText(const std::string& utf8) override { status = utf8; }
    void ShowEveryone(const std::vector<std::string>& names,
                      const std::vector<std::string>& places) override {
        FUZZ_CHECK(names.size() == places.size());
    }
    bool EveryoneWindowExists() const override { return true; }
    void SetEveryoneRootName(const std::string& sjisRootName) override { root = sjisRootName; }
    IClipboard* Clipboard() override { return &clipboard; }
    std::string status;
    std::string root;
    MemoryClipboard clipboard;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ClientSettings settings;
    settings.myName = "fuzz";
    SilentView view;
    CClientCore core(settings, view, ZV_PROGRAM_VERSION, ScratchDirectory() + "/METAFILE.EMF");
    for (const auto piece : SplitPieces(data, size)) {
        // The connector lends the block for the call only: a copy of exactly
        // the piece's size lets the sanitizer see any read beyond it.
        std::vector<std::uint8_t> block(piece.begin(), piece.end());
        core.HandleMessage(WM_SOCK_REPLY{block});
        FUZZ_CHECK(core.m_everyoneNames.size() == core.m_everyonePlaces.size());
    }
    return 0;
}
