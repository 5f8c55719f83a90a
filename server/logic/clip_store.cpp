// CLIPDATA.YKS: the one clipboard item clients put on the server.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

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
    m_clipReply.reset();
    return ReplaceFileAtomically(m_strClipPath, item) ? ST_OK : ST_BAD_DATA;
}

namespace {

struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

bool ReadAll(int fd, std::uint8_t* into, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::read(fd, into, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Which file, of which size and age, an item was read from: a replaced or
// rewritten file never matches an earlier stamp.
std::string FileStamp(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
           std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

// The checks run in this order, so a missing or empty item answers
// ST_NO_CLIPDATA even to a malformed request. Only a regular file holds an
// item: anything else by that name (a folder, a pipe, a device) is no item,
// and opening without waiting keeps a pipe from stopping the server. The
// reply block is read once per item and lent to every reader, so slow
// readers of a large item share one copy.
std::uint32_t CServerCore::FetchClipData(const std::uint8_t* payload, std::uint32_t size,
                                         REQUEST_EXCHANGE& exchange) {
    const bool malformed = size == 0 || payload[size - 1] != 0;
    const FdCloser file{::open(m_strClipPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return ST_NO_CLIPDATA;
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return ST_NO_CLIPDATA;
    if (info.st_size <= 0) return ST_NO_CLIPDATA;
    if (malformed) return ST_REJECTED;
    const std::string stamp = FileStamp(info);
    if (m_clipReply && stamp == m_clipReplyStamp) {
        exchange.hReply = m_clipReply;
        exchange.cbReply = static_cast<std::uint32_t>(m_clipReply->size());
        return ST_OK;
    }
    m_clipReply.reset();  // the old item goes before the new one is read
    const auto itemSize = static_cast<std::uint64_t>(info.st_size);
    if (itemSize > 0xFFFFFFFFu - 12) return ST_NO_MEMORY;
    Block block;
    try {
        block.assign(static_cast<std::size_t>(itemSize) + 12, 0);
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    if (!ReadAll(file.fd, block.data() + 12, static_cast<std::size_t>(itemSize))) {
        return ST_NO_CLIPDATA;
    }
    PutU32(block.data(), static_cast<std::uint32_t>(itemSize + 8));
    PutU32(block.data() + 4, ANS_CLIP_GET);
    PutU32(block.data() + 8, ST_OK);
    try {
        m_clipReply = std::make_shared<const Block>(std::move(block));
    } catch (const std::bad_alloc&) {
        return ST_NO_MEMORY;
    }
    m_clipReplyStamp = stamp;
    exchange.hReply = m_clipReply;
    exchange.cbReply = static_cast<std::uint32_t>(m_clipReply->size());
    return ST_OK;
}
