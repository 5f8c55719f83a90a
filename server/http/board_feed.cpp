/*
 * Turns a copy of the participant table into the web board's JSON documents and caches the result.
 * BoardFeed::Current reads the source's generation, reuses the cached view when it is current or
 * recently built, and otherwise copies the table into BuildBoardView. That function converts each
 * Shift-JIS string to escaped UTF-8 and adds content ETags and a gzip copy. Views are immutable
 * and shared, so a request keeps its own view while a newer one replaces it.
 */
#include "board_feed.h"

#include <zlib.h>

#include "http_limits.h"
#include "org_tree.h"
#include "text_codec.h"

namespace {

std::string Etag(std::string_view bytes) {
    // 64-bit FNV-1a over the bytes, written as 16 lowercase hex digits inside quotes, so equal
    // documents always get equal tags.
    std::uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    for (int shift = 60; shift >= 0; shift -= 4) tag.push_back(kHex[(hash >> shift) & 0xF]);
    tag.push_back('"');
    return tag;
}

void AppendString(std::string& out, std::string_view sjis) {
    out.push_back('"');
    out += JsonEscape(Utf8FromSjis(sjis));
    out.push_back('"');
}

// gzip of `bytes`; empty when zlib fails (the plain bytes are sent then).
std::string Gzip(const std::string& bytes) {
    z_stream z{};
    // Level 1: a board of 10,000 is about as small at 1 as at 6, in a
    // fraction of the time, and the table is copied whole after changes.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound is an upper bound for the whole input, so a single Z_FINISH call can finish.
    // Any other outcome leaves rc short of Z_STREAM_END and gives an empty result.
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

}  // namespace

std::string JsonEscape(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(utf8.size() + 8);
    for (char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::shared_ptr<const BoardView> BuildBoardView(const BoardCopy& copy) {
    auto view = std::make_shared<BoardView>();
    std::string& json = view->participantsJson;
    json.reserve(copy.names.size() * 96 + 2);
    json.push_back('[');
    std::vector<std::string> components;
    for (std::size_t i = 0; i < copy.names.size(); ++i) {
        const std::string& name = copy.names[i];
        SplitOrgPath(name, components);
        if (i > 0) json.push_back(',');
        json += "{\"name\":";
        AppendString(json, name);
        json += ",\"organisation\":[";
        // Every component but the last goes into the organisation array, so a single component
        // gives an empty array.
        for (std::size_t c = 0; c + 1 < components.size(); ++c) {
            if (c > 0) json.push_back(',');
            AppendString(json, components[c]);
        }
        json += "],\"leaf\":";
        AppendString(json, LeafName(name));
        json += ",\"place\":";
        // A name without a matching place gets an empty place string.
        AppendString(json, i < copy.places.size() ? copy.places[i] : std::string());
        json.push_back('}');
    }
    json.push_back(']');
    view->participants = copy.names.size();
    view->participantsEtag = Etag(json);
    view->participantsGzip = Gzip(json);
    if (!view->participantsGzip.empty()) {
        view->participantsGzipEtag = view->participantsEtag;
        // The gzip tag is the plain tag with -gz inserted before its closing quote, so a cached
        // plain body never matches a reply sent as gzip.
        view->participantsGzipEtag.insert(view->participantsGzipEtag.size() - 1, "-gz");
    }
    view->rootJson = "{\"root\":";
    AppendString(view->rootJson, copy.rootName);
    view->rootJson.push_back('}');
    view->rootEtag = Etag(view->rootJson);
    return view;
}

std::shared_ptr<const BoardView> BoardFeed::Current() {
    std::lock_guard lock(m_mutex);
    const std::uint64_t generation = m_source.Generation();
    const auto now = std::chrono::steady_clock::now();
    // The view is kept while the generation is unchanged, and also for kRebuildInterval after a
    // build even if the table changed. For example, after a build at 0 ms, a change at 100 ms is
    // picked up by the first call at 250 ms or later.
    if (m_view &&
        (generation == m_builtGeneration || now - m_builtAt < http_limits::kRebuildInterval))
        return m_view;
    // The generation is read before the copy: a change that lands during the
    // copy makes the next request build again.
    BoardCopy copy;
    m_source.Copy(copy);
    m_view = BuildBoardView(copy);
    m_builtGeneration = generation;
    m_builtAt = now;
    return m_view;
}

std::size_t BoardFeed::Participants() const {
    std::lock_guard lock(m_mutex);
    return m_view ? m_view->participants : 0;
}
