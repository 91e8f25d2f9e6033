// model_input.cpp: the importer's formats, and standard input copied to a private file
// so that the importer (which reads files by name, and by extension) can read it.
#include "host/model_input.h"

#include "host/image/output_file.h"
#include "host/image/temp_removal.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace voxira::host {

namespace {

// The first bytes are enough to tell every format that says what it is.
constexpr std::size_t kSniffBytes = 4096;

// Searching backwards from position 0 can match only at the very start, so the rest of a long
// string is never scanned; a string shorter than the prefix gives false.
bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// A folder that only this process can enter, and the file in it, gone however the
// reading ends (a signal included).
class PrivateCopy {
public:
    // A failure here leaves `folder` empty and the reason in `error`, which the caller must look
    // at before copyInput().
    PrivateCopy() {
        std::string pattern = (std::filesystem::temp_directory_path() / "voxira-stdin-XXXXXX").string();
        // Constructed before the folder exists and alive until made() has been given its path, so
        // that no moment lies between the two uncovered.
        image::TemporaryBeingMade making;
        // mkdtemp writes the chosen name over the X's in place, which is why the pattern is a
        // mutable string.
        if (!::mkdtemp(pattern.data())) {
            error = image::systemReason(errno);
            return;
        }
        folder = pattern;
        folderSlot_ = making.made(folder.c_str(), true);
    }
    // The file goes first, since rmdir removes only an empty folder. Each slot is given up only
    // after its path has been dealt with.
    ~PrivateCopy() {
        if (!file.empty()) ::unlink(file.c_str());
        image::forgetTemporary(fileSlot_);
        if (!folder.empty()) ::rmdir(folder.c_str());
        image::forgetTemporary(folderSlot_);
    }
    PrivateCopy(const PrivateCopy &) = delete;
    PrivateCopy &operator=(const PrivateCopy &) = delete;

    // Standard input into folder/model, keeping the first bytes for the sniffing.
    bool copyInput(std::string &head, std::uintmax_t &size) {
        const std::string path = folder + "/model";
        int fd = -1;
        {
            // The inner block ends this object's life before the loop below, which may wait on
            // standard input for a long time.
            image::TemporaryBeingMade making;
            // O_EXCL and O_NOFOLLOW refuse a name that already exists, a symbolic link included,
            // and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
            fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (fd < 0) return fail(errno);
            file = path;
            fileSlot_ = making.made(file.c_str());
        }
        char buffer[1 << 16];
        size = 0;
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return closeAndFail(fd, errno);
            if (n == 0) break;
            const std::size_t got = static_cast<std::size_t>(n);
            // Reads of 3000 and 3000 bytes add 3000 and then 1096, which fills `head` to its 4096.
            if (head.size() < kSniffBytes) head.append(buffer, std::min(got, kSniffBytes - head.size()));
            // write may take fewer bytes than it is offered, so the rest is offered again until
            // the whole read is stored.
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return closeAndFail(fd, errno);
                done += w;
            }
            size += static_cast<std::uintmax_t>(n);
        }
        // Some file systems report a failed write only at close, so the copy counts as complete
        // only once this succeeds.
        if (::close(fd) != 0) return fail(errno);
        return true;
    }

    // The importer chooses its reader by the extension.
    bool name(const std::string &format) {
        const std::string named = file + "." + format;
        image::TemporaryBeingMade making;
        if (::rename(file.c_str(), named.c_str()) != 0) return fail(errno);
        // The old slot was given file.c_str(), whose characters the assignment below replaces, so
        // it is given up first. Had the rename failed, `file` would still hold the name to remove.
        image::forgetTemporary(fileSlot_);
        file = named;
        fileSlot_ = making.made(file.c_str());
        return true;
    }

    std::string folder, file, error;

private:
    bool fail(int err) {
        error = image::systemReason(err);
        return false;
    }
    // The error number arrives as an argument, taken before close can change errno.
    bool closeAndFail(int fd, int err) {
        ::close(fd);
        return fail(err);
    }
    int folderSlot_ = -1, fileSlot_ = -1;
};

bool looksLikeObj(const std::string &head) {
    std::istringstream lines(head);
    std::string line;
    int statements = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The space after each keyword keeps longer words such as "vertex" from counting as "v".
        for (const char *keyword : {"v ", "vn ", "vt ", "f ", "o ", "g ", "s ", "mtllib ", "usemtl "})
            if (startsWith(line, keyword)) ++statements;
    }
    return statements > 0;
}

}  // namespace

const std::vector<std::string> &readableFormats() {
    // Built by the first call and kept, an empty list included.
    static const std::vector<std::string> formats = [] {
        std::string error;  // no module, no formats: each file then says why
        const std::string list = importerExtensions(error);
        std::vector<std::string> out;
        std::istringstream in(list);
        for (std::string item; std::getline(in, item, ';');) {
            if (startsWith(item, "*.")) item.erase(0, 2);
            // tolower is undefined for negative values other than EOF, hence the unsigned char
            // parameter.
            std::transform(item.begin(), item.end(), item.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (!item.empty()) out.push_back(item);
        }
        std::sort(out.begin(), out.end());
        // unique drops only neighbouring duplicates, so it relies on the sort above.
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }();
    return formats;
}

std::string sniffModelFormat(const std::string &head, std::uintmax_t size) {
    if (startsWith(head, "ply\n") || startsWith(head, "ply\r")) return "ply";
    if (startsWith(head, "glTF")) return "glb";
    if (startsWith(head, "OFF") || startsWith(head, "COFF") || startsWith(head, "NOFF") || startsWith(head, "CNOFF"))
        return "off";
    // A binary STL's header may also begin with "solid", so the text form must show "facet" too;
    // otherwise the size test below decides.
    if (startsWith(head, "solid") && head.find("facet") != std::string::npos) return "stl";
    // A binary STL: an 80-byte header, a count of triangles, 50 bytes each.
    if (head.size() >= 84) {
        const auto *b = reinterpret_cast<const unsigned char *>(head.data());
        // The count is little-endian, and the top byte is widened before its shift so that it
        // cannot reach an int's sign bit. Bytes 12, 0, 0, 0 mean 12 triangles, which need a size
        // of exactly 684.
        const std::uintmax_t triangles = b[80] | b[81] << 8 | b[82] << 16 | std::uintmax_t{b[83]} << 24;
        if (size == 84 + 50 * triangles) return "stl";
    }
    if (head.size() >= 2 && head[0] == 0x4d && head[1] == 0x4d) return "3ds";
    if (head.find("<COLLADA") != std::string::npos) return "dae";
    if (!head.empty() && head.find_first_not_of(" \t\r\n") != std::string::npos &&
        head[head.find_first_not_of(" \t\r\n")] == '{' && head.find("\"asset\"") != std::string::npos)
        return "gltf";
    // Tried last because a single matching line is enough for it.
    if (looksLikeObj(head)) return "obj";
    return {};
}

LoadResult loadStandardInput(const std::string &format, const ReaderLimits &limits) {
    LoadResult result;
    PrivateCopy copy;
    std::string head;
    std::uintmax_t size = 0;
    // The order matters: without a folder, copyInput() would build its path from an empty string.
    if (!copy.error.empty() || !copy.copyInput(head, size)) {
        result.error = "cannot keep a copy of it: " + copy.error;
        return result;
    }
    // A format given by the caller is taken without a look at the content, so empty input then
    // goes on to the loader.
    const std::string named = format.empty() ? sniffModelFormat(head, size) : format;
    if (named.empty()) {
        result.error =
            size == 0 ? "is empty" : "its format cannot be told from its content; name it with --input-format";
        return result;
    }
    if (!copy.name(named)) {
        result.error = "cannot keep a copy of it: " + copy.error;
        return result;
    }
    // The result is complete before `copy` is destroyed, so the file is there for the whole of the
    // reading.
    return loadModelCaged(copy.file, limits);
}

}  // namespace voxira::host
