// model_claims.cpp: what a model file's header claims, checked before the importer
// trusts it.
#include "host/model_claims.h"

#include "host/file_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace voxira::host {

namespace {

constexpr std::size_t kHeaderRoom = 65536;  // a PLY header longer than this is not one

std::string readBytes(const std::string &path, std::uintmax_t count) {
    std::ifstream in(path, std::ios::binary);
    std::string data(static_cast<std::size_t>(count), '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    data.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return data;
}

std::string lowerExtension(const std::string &path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

bool startsWithWord(const std::string &text, const char *word) {
    const std::size_t n = std::strlen(word);
    if (text.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != word[i]) return false;
    return text.size() == n || std::isspace(static_cast<unsigned char>(text[n]));
}

// Bytes of one value of a PLY property type; 0 for a type not known here.
unsigned plyTypeSize(const std::string &type) {
    for (const char *t : {"char", "uchar", "int8", "uint8"})
        if (type == t) return 1;
    for (const char *t : {"short", "ushort", "int16", "uint16"})
        if (type == t) return 2;
    for (const char *t : {"int", "uint", "int32", "uint32", "float", "float32"})
        if (type == t) return 4;
    for (const char *t : {"double", "float64"})
        if (type == t) return 8;
    return 0;
}

struct PlyProperty {
    unsigned bytes = 0;       // of the value, or of each item of a list
    unsigned countBytes = 0;  // of a list's count; 0 for a single value
};

struct PlyElement {
    std::string name;
    unsigned long long count = 0;
    std::vector<PlyProperty> properties;
};

std::string cutShort(const std::vector<PlyElement> &elements) {
    // The names are the file's words: the first few, each cut short and made printable.
    constexpr std::size_t kNamed = 4;
    std::string claims;
    for (std::size_t i = 0; i < elements.size() && i < kNamed; ++i)
        claims += (claims.empty() ? "" : ", ") + printable(elements[i].name, kQuotedCharacters) + " " +
                  std::to_string(elements[i].count);
    if (elements.size() > kNamed) claims += ", ...";
    return "the file ends before the records its header claims (" + claims + ")";
}

unsigned long long readUnsigned(const std::string &body, std::size_t at, unsigned bytes, bool bigEndian) {
    unsigned long long v = 0;
    for (unsigned i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<unsigned char>(body[at + (bigEndian ? i : bytes - 1 - i)]);
    return v;
}

// Walks the records of a binary body, lists by their counts; false when the file ends
// before the last one.
bool binaryRecordsFit(const std::string &body, const std::vector<PlyElement> &elements, bool bigEndian) {
    std::size_t at = 0;
    for (const PlyElement &e : elements) {
        if (e.properties.empty()) continue;
        // A bound first, so that a count of billions is refused without a walk.
        unsigned long long least = 0;
        for (const PlyProperty &p : e.properties) least += p.countBytes ? p.countBytes : p.bytes;
        if (e.count > (body.size() - at) / least) return false;
        for (unsigned long long r = 0; r < e.count; ++r)
            for (const PlyProperty &p : e.properties) {
                if (!p.countBytes) {
                    if (body.size() - at < p.bytes) return false;
                    at += p.bytes;
                    continue;
                }
                if (body.size() - at < p.countBytes) return false;
                const unsigned long long items = readUnsigned(body, at, p.countBytes, bigEndian);
                at += p.countBytes;
                if (items > (body.size() - at) / p.bytes) return false;
                at += static_cast<std::size_t>(items * p.bytes);
            }
    }
    return true;
}

// The next word of a text body from `at`; empty at its end.
std::string nextWord(const std::string &body, std::size_t &at) {
    while (at < body.size() && std::isspace(static_cast<unsigned char>(body[at]))) ++at;
    const std::size_t start = at;
    while (at < body.size() && !std::isspace(static_cast<unsigned char>(body[at]))) ++at;
    return body.substr(start, at - start);
}

// Walks the records of a text body word by word; false when the file ends before the
// last one. A list count that is not a number is left to the importer.
bool textRecordsFit(const std::string &body, const std::vector<PlyElement> &elements) {
    std::size_t at = 0;
    for (const PlyElement &e : elements) {
        if (e.properties.empty()) continue;
        // Every word takes a character and a space at least.
        if (e.count > (body.size() - at) / 2 + 1) return false;
        for (unsigned long long r = 0; r < e.count; ++r)
            for (const PlyProperty &p : e.properties) {
                const std::string word = nextWord(body, at);
                if (word.empty()) return false;
                if (!p.countBytes) continue;
                char *end = nullptr;
                const unsigned long long items = std::strtoull(word.c_str(), &end, 10);
                if (*end || word[0] == '-') return true;
                if (items > (body.size() - at) / 2 + 1) return false;
                for (unsigned long long k = 0; k < items; ++k)
                    if (nextWord(body, at).empty()) return false;
            }
    }
    return true;
}

std::string checkPly(const std::string &path, std::uintmax_t size) {
    const std::string head = readBytes(path, std::min<std::uintmax_t>(size, kHeaderRoom));
    const std::size_t end = head.find("end_header");
    if (end == std::string::npos) return "the PLY header is cut short or broken: it has no end_header line";
    std::size_t data = head.find('\n', end);
    data = data == std::string::npos ? head.size() : data + 1;

    std::istringstream header(head.substr(0, end));
    std::string line, format;
    std::vector<PlyElement> elements;
    while (std::getline(header, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "format") {
            words >> format;
        } else if (word == "element") {
            PlyElement e;
            std::string count;
            words >> e.name >> count;
            if (count.empty() || count.size() > 18 || count.find_first_not_of("0123456789") != std::string::npos)
                return "the PLY header's element " + quoteFileText(e.name) +
                       " has no count of records, or one past any file (" + quoteFileText(count) + ")";
            e.count = std::stoull(count);
            elements.push_back(e);
        } else if (word == "property" && !elements.empty()) {
            std::string type;
            words >> type;
            PlyProperty p;
            if (type == "list") {
                words >> type;
                p.countBytes = plyTypeSize(type);
                if (!p.countBytes) return {};  // a type the importer judges
                words >> type;
            }
            p.bytes = plyTypeSize(type);
            if (!p.bytes) return {};
            elements.back().properties.push_back(p);
        }
    }
    const bool text = format == "ascii";
    if (!text && format != "binary_little_endian" && format != "binary_big_endian") return {};
    std::string body = readBytes(path, size);
    body.erase(0, std::min(data, body.size()));
    const bool fits = text ? textRecordsFit(body, elements)
                           : binaryRecordsFit(body, elements, format == "binary_big_endian");
    return fits ? std::string{} : cutShort(elements);
}

// The next line with anything in it but a comment; false at the end of the file.
bool nextLine(std::istream &in, std::string &line) {
    while (std::getline(in, line)) {
        const std::size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos && line[first] != '#') return true;
    }
    return false;
}

// The counts line, the vertex lines and the corners of every face line, as the importer
// reads them: by lines, with the rest of a line (colours) left alone.
std::string checkOff(const std::string &path, std::uintmax_t size) {
    std::istringstream in(readBytes(path, size));
    std::string line;
    if (!nextLine(in, line)) return {};
    std::istringstream counts(line);
    std::string magic;
    counts >> magic;
    if (magic.size() >= 3 && magic.compare(magic.size() - 3, 3, "OFF") == 0) {
        // Other dimensions than three, and homogeneous points, are the importer's to judge.
        if (magic.find_first_of("n4") != std::string::npos) return {};
        std::string rest;
        std::getline(counts, rest);
        if (rest.find_first_not_of(" \t\r") == std::string::npos && !nextLine(in, rest)) return {};
        counts = std::istringstream(rest);
    } else {
        counts = std::istringstream(line);
    }
    long long vertices = 0, faces = 0;
    if (!(counts >> vertices >> faces) || vertices <= 0 || faces < 0) return {};
    const std::string cutShort = "the file ends before the " + std::to_string(vertices) + " vertices and " +
                                 std::to_string(faces) + " faces its header claims";
    for (long long v = 0; v < vertices; ++v)
        if (!nextLine(in, line)) return cutShort;
    for (long long f = 0; f < faces; ++f) {
        if (!nextLine(in, line)) return cutShort;
        std::istringstream face(line);
        long long corners = 0;
        if (!(face >> corners)) return {};
        for (long long k = 0; k < corners; ++k) {
            long long corner = 0;
            if (!(face >> corner))
                return "face " + std::to_string(f) + " lists fewer corners than the " + std::to_string(corners) +
                       " it claims";
            if (corner < 0 || corner >= vertices)
                return "face " + std::to_string(f) + " names vertex " + std::to_string(corner) +
                       ", but the file has vertices 0 to " + std::to_string(vertices - 1) + " only";
        }
    }
    return {};
}

// A text STL file cut inside a facet leaves it without its three corners, which the
// importer finds only after it has let go of what it read.
std::string checkTextStl(const std::string &path, std::uintmax_t size) {
    const std::string text = readBytes(path, size);
    unsigned long long facets = 0, corners = 0;
    std::size_t at = 0;
    std::string last;
    // "facet normal" opens a facet; a solid's name may hold either word alone.
    for (std::string word = nextWord(text, at); !word.empty(); last = word, word = nextWord(text, at)) {
        if (word == "normal" && last == "facet") ++facets;
        if (word == "vertex") ++corners;
    }
    if (corners >= 3 * facets) return {};
    return "the file is cut short or broken: its " + std::to_string(facets) + " facets have " +
           std::to_string(corners) + " corners, not 3 each";
}

// A binary STL file is its 84-byte header and 50 bytes per triangle, exactly; one that
// opens with "solid" is text unless its size says otherwise.
std::string checkStl(const std::string &path, std::uintmax_t size) {
    const std::string head = readBytes(path, 84);
    const std::size_t first = head.find_first_not_of(" \t\r\n");
    const bool text = first != std::string::npos && startsWithWord(head.substr(first), "solid");
    const bool whole = head.size() == 84;  // header and count were read
    const unsigned long long count = whole ? readUnsigned(head, 80, 4, false) : 0;
    if (whole && 84 + 50ull * count == size) return {};
    if (text) return checkTextStl(path, size);
    if (!whole)
        return "too short for a binary STL file (" + std::to_string(size) +
               " bytes, under the 84 of its header) and not a text one";
    return "the binary STL header claims " + std::to_string(count) + " triangles, but the file holds " +
           std::to_string((size - 84) / 50);
}

}  // namespace

std::string checkClaims(const std::string &path) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    const std::string ext = lowerExtension(path);
    const std::string head = readBytes(path, std::min<std::uintmax_t>(size, 16));
    if (startsWithWord(head, "ply")) return checkPly(path, size);
    if (ext == ".off") return checkOff(path, size);
    if (ext == ".stl") return checkStl(path, size);
    return {};
}

}  // namespace voxira::host
