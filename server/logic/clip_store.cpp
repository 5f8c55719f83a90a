// CLIPDATA.YKS: the one clipboard item clients put on the server.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ini_file.h"
#include "server_core.h"

// An item that cannot be written is reported as ST_BAD_DATA rather than
// ST_OK: a put must not look stored when it is not. The replacement is
// atomic, so the earlier item stays whole on any failure.
std::uint32_t CServerCore::StoreClipData(const std::uint8_t* payload, std::uint32_t size) {
    if (size < 2) return ST_BAD_DATA;
    const void* nul = std::memchr(payload, 0, size);
    if (nul == nullptr) return ST_BAD_DATA;
    const std::size_t nameLength =
        static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - payload);
    std::string_view item(reinterpret_cast<const char*>(payload) + nameLength + 1,
                          size - nameLength - 1);
    clipReply_.reset();
    return ReplaceFileAtomically(m_strClipPath, item) ? ST_OK : ST_BAD_DATA;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Which file, of which size and age, an item was read from: a replaced or
// rewritten file never matches an earlier stamp.
std::string FileStamp(std::FILE* file) {
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

// The checks run in this order, so a missing or empty item answers
// ST_NO_CLIPDATA even to a malformed request. The reply block is read once
// per item and lent to every reader, so slow readers of a large item share
// one copy.
std::uint32_t CServerCore::FetchClipData(const std::uint8_t* payload, std::uint32_t size,
                                         REQUEST_EXCHANGE& exchange) {
    const bool malformed = size == 0 || payload[size - 1] != 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(m_strClipPath.c_str(), "rb"));
    if (!file) return ST_NO_CLIPDATA;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return ST_NO_CLIPDATA;
    const long length = std::ftell(file.get());
    if (length <= 0) return ST_NO_CLIPDATA;
    if (malformed) return ST_REJECTED;
    const std::string stamp = FileStamp(file.get());
    if (clipReply_ && !stamp.empty() && stamp == clipReplyStamp_) {
        exchange.hReply = clipReply_;
        exchange.cbReply = static_cast<std::uint32_t>(clipReply_->size());
        return ST_OK;
    }
    clipReply_.reset();  // the old item goes before the new one is read
    const std::size_t itemSize = static_cast<std::size_t>(length);
    if (itemSize > 0xFFFFFFFFu - 12) return ST_NO_MEMORY;
    Block block;
    try {
        block.assign(itemSize + 12, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0 ||
        std::fread(block.data() + 12, 1, itemSize, file.get()) != itemSize) {
        return ST_NO_CLIPDATA;
    }
    PutU32(block.data(), static_cast<std::uint32_t>(itemSize + 8));
    PutU32(block.data() + 4, ANS_CLIP_GET);
    PutU32(block.data() + 8, ST_OK);
    try {
        clipReply_ = std::make_shared<const Block>(std::move(block));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    clipReplyStamp_ = stamp;
    exchange.hReply = clipReply_;
    exchange.cbReply = static_cast<std::uint32_t>(clipReply_->size());
    return ST_OK;
}
