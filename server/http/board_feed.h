// What the web board serves: the table turned into UTF-8 JSON once per
// change, shared by every request that asks while it is current.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A copy of the table and the root name, Shift-JIS as the server holds them.
struct BoardCopy {
    std::vector<std::string> names;
    std::vector<std::string> places;
    std::string rootName;
};

// Where the board comes from. Generation() is cheap and lock-free; Copy()
// takes whatever lock guards the table, only for the copy.
class IBoardSource {
public:
    virtual ~IBoardSource() = default;
    virtual std::uint64_t Generation() const = 0;
    virtual void Copy(BoardCopy& copy) = 0;
};

struct BoardView {
    std::string participantsJson;
    std::string participantsEtag;  // quoted, as sent
    // The same bytes compressed once for every page that accepts gzip (a
    // large board is sent to every open page after each change).
    std::string participantsGzip;
    std::string participantsGzipEtag;
    std::string rootJson;
    std::string rootEtag;
    std::size_t participants = 0;
};

// JSON string contents for UTF-8 text: quotes, backslashes and control
// characters escaped, and <, >, & as \u escapes so that no text can close a
// script or markup it is embedded in.
std::string JsonEscape(std::string_view utf8);
// The two JSON documents of a copy; ETags are hashes of their bytes, so
// they stay valid across restarts of the server.
std::shared_ptr<const BoardView> BuildBoardView(const BoardCopy& copy);

class BoardFeed {
public:
    explicit BoardFeed(IBoardSource& source) : m_source(source) {}
    // The view of the latest table, rebuilt when the table changed and the
    // last build is older than the rebuild interval (else the last view).
    std::shared_ptr<const BoardView> Current();
    // Participants in the last view (0 before the first).
    std::size_t Participants() const;

private:
    IBoardSource& m_source;
    mutable std::mutex m_mutex;  // one build at a time; readers of m_view
    std::shared_ptr<const BoardView> m_view;
    std::uint64_t m_builtGeneration = 0;
    std::chrono::steady_clock::time_point m_builtAt{};
};
