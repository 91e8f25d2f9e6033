// reader_cage_test.cpp: the model reader in its child process. The answer's bytes carry
// every field of a mesh and refuse any that do not hold together; files that crash, hang
// or swell the importer each end as one error line; and every file of the hostile
// corpus ends as a picture or one error line, never a signal, a hang or an empty picture.
#include "host/file_text.h"
#include "host/import_cage.h"
#include "host/mesh_wire.h"
#include "support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace voxira::host;
using namespace voxira::test;

namespace {

// Every field of a mesh, and of its faces and materials, set to something other than its
// default, so that a field the wire drops shows in the round trip.
SourceMesh everyFieldFilled() {
    SourceMesh m;
    m.name = "every field";
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0.5}, {1, 1, -2}};
    m.normals = {{0, 0, 1}, {0, 0.6, 0.8}, {1, 0, 0}, {0, -1, 0}};
    m.addFace({0, 1, 2});
    SourceFace &quad = m.addFace({0, 1, 3, 2}, 1);
    quad.mesh = 1;
    quad.hasColour = true;
    quad.colour = {10, 20, 30};
    m.materials = {{"grey", {200, 200, 200}}, {"red", {250, 3, 4}}};
    m.colours = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25, 0.5, 0.75}};
    m.texcoords = {{0, 0}, {1, 0}, {0, 1}, {0.5, 0.25}};
    m.meshNames = {"body", "lid"};
    m.upAxis = UpAxis::MinusZ;
    m.hasMaterialColours = true;
    m.shortFaces = 7;
    m.tellFixUps = true;
    return m;
}

LoadResult loaded(SourceMesh mesh) {
    LoadResult r;
    r.ok = true;
    r.mesh = std::move(mesh);
    return r;
}

TEST(ReaderWire, EveryFieldComesBackAsItWent) {
    const LoadResult sent = loaded(everyFieldFilled());
    const std::string bytes = encodeLoadResult(sent);
    LoadResult back;
    std::string why;
    ASSERT_TRUE(decodeLoadResult(bytes, back, why)) << why;
    // Equal bytes again mean equal fields: the encoder names every member of every struct.
    EXPECT_EQ(encodeLoadResult(back), bytes);
    EXPECT_EQ(back.mesh.upAxis, UpAxis::MinusZ);
    EXPECT_EQ(back.mesh.faces[1].colour.g, 20);
    EXPECT_EQ(back.mesh.texcoords[3].v, 0.25);
    EXPECT_EQ(back.mesh.shortFaces, 7u);

    LoadResult refusal;
    refusal.error = "the file holds no polygons";
    ASSERT_TRUE(decodeLoadResult(encodeLoadResult(refusal), back, why)) << why;
    EXPECT_FALSE(back.ok);
    EXPECT_EQ(back.error, refusal.error);
}

TEST(ReaderWire, EveryCutOfAnAnswerIsRefused) {
    const std::string bytes = encodeLoadResult(loaded(everyFieldFilled()));
    LoadResult back;
    std::string why;
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(decodeLoadResult(std::string_view(bytes).substr(0, n), back, why)) << n << " bytes";
    EXPECT_FALSE(decodeLoadResult(bytes + '\0', back, why)) << "a byte past the end";
}

TEST(ReaderWire, AnswersThatDoNotHoldTogetherAreRefused) {
    struct Case {
        const char *what;
        std::function<void(SourceMesh &)> spoil;
    };
    const Case cases[] = {
        {"a corner past the positions", [](SourceMesh &m) { m.cornersOf(m.faces[0])[2] = 4; }},
        {"a face past the corners", [](SourceMesh &m) { m.faces[1].cornerCount = 5; }},
        {"a face that starts past the corners", [](SourceMesh &m) { m.faces[1].firstCorner = 8; }},
        {"a material past the materials", [](SourceMesh &m) { m.faces[1].material = 2; }},
        {"no materials", [](SourceMesh &m) { m.materials.clear(); }},
        {"a mesh number past the meshes", [](SourceMesh &m) { m.faces[0].mesh = 2; }},
        {"normals short of the positions", [](SourceMesh &m) { m.normals.pop_back(); }},
        {"colours past the positions", [](SourceMesh &m) { m.colours.push_back({}); }},
        {"texture coordinates short of the positions", [](SourceMesh &m) { m.texcoords.pop_back(); }},
        {"an up axis that is none", [](SourceMesh &m) { m.upAxis = static_cast<UpAxis>(6); }},
    };
    for (const Case &c : cases) {
        SourceMesh m = everyFieldFilled();
        c.spoil(m);
        LoadResult back;
        std::string why;
        EXPECT_FALSE(decodeLoadResult(encodeLoadResult(loaded(m)), back, why)) << c.what;
        EXPECT_FALSE(back.ok) << c.what;
    }
}

TEST(ReaderWire, ACountPastTheAnswerAllocatesNothing) {
    std::string bytes = encodeLoadResult(loaded(everyFieldFilled()));
    // The count of positions follows the magic, the flag and the name.
    const std::size_t at = 8 + 1 + 8 + everyFieldFilled().name.size();
    const std::uint64_t huge = std::uint64_t{1} << 60;
    bytes.replace(at, sizeof huge, reinterpret_cast<const char *>(&huge), sizeof huge);
    LoadResult back;
    std::string why;
    EXPECT_FALSE(decodeLoadResult(bytes, back, why));
}

TEST(FileText, QuotesAreShortAndPrintable) {
    EXPECT_EQ(quoteFileText("1.5e"), "\"1.5e\"");
    EXPECT_EQ(quoteFileText(std::string("a\x01\n\x7f\xff", 5)), "\"a\\x01\\n\\x7F\\xFF\"");
    const std::string quoted = quoteFileText(std::string(52000, 'A'));
    EXPECT_EQ(quoted, "\"" + std::string(kQuotedCharacters, 'A') + "...\"");
    const std::string reason = plainReason("The string \"" + std::string(5000, '\x02') + "\" cannot be converted");
    EXPECT_LT(reason.size(), 300u);
    EXPECT_EQ(reason.find('\x02'), std::string::npos);
}

// ---- The cage, through the program -----------------------------------------------

constexpr int kSeconds = 40;  // the outer limit of a run; the reader's own is shorter

void write(const fs::path &file, const std::string &bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Runs the program in `dir` with core files allowed, so that a crash the cage missed
// would leave one there.
ProgramRun runIn(const fs::path &dir, const std::string &args) {
    rlimit core{};
    getrlimit(RLIMIT_CORE, &core);
    const rlimit unlimited{core.rlim_max, core.rlim_max};
    setrlimit(RLIMIT_CORE, &unlimited);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    ProgramRun r = runVoxira(args, kSeconds);
    fs::current_path(before);
    setrlimit(RLIMIT_CORE, &core);
    return r;
}

void expectNothingLeft(const fs::path &dir, const fs::path &model) {
    for (const auto &e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path(), model) << "left behind: " << e.path();
}

// The findings of the mutation run, each a file of a few bytes: what the reader made of
// it (a crash, a hang, no end of memory) must reach the person as one line.
struct Reproducer {
    const char *name;
    std::string bytes;
    const char *says;  // in the one error line
};

const std::string kPlyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\n";
const std::string kPlyBody = "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";

std::vector<Reproducer> reproducers() {
    const std::string hugeUnknown = "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float65536 x\n"
                                    "property float y\nproperty float z\nelement face 1\n"
                                    "property list uchar int vertex_indices\nend_header\n" + kPlyBody;
    std::string broken = hugeUnknown;
    broken.replace(broken.find("float65536"), 10, "floa|");
    // A glTF 1 binary header: magic, version, a length past the file, then a JSON length
    // and format that do not fit it.
    std::string glb("glTF\x01\x00\x00\x00\xff\xff\x00\x00\x40\x00\x00\x00\x00\x00\x00\x00{\"scene\":0}", 31);
    return {
        {"off_face_of_no_corners.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n0\n0\n", ""},
        {"ply_header_vertical_tab.ply",
         kPlyHead + "property list uchar int vertex_indices\vend_header\n" + kPlyBody, ""},
        {"ply_unknown_type_huge_count.ply", hugeUnknown, ""},
        {"ply_unknown_type_garbage.ply", broken, ""},
        {"ply_misspelled_binary_format.ply",
         "ply\nformat binary_little_endi!n 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
         "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header",
         ""},
        {"gltf1_damaged_header.glb", glb, ""},
        {"number_that_does_not_parse.obj",
         "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1.5e\x01\x02" + std::string(52000, 'A') + "\x1b[31m 0 0\nf 1 2 3\n",
         "cannot be converted"},
    };
}

TEST(ReaderCage, EveryReproducerIsOneErrorLine) {
    for (const Reproducer &r : reproducers()) {
        SCOPED_TRACE(r.name);
        const Scratch scratch;
        const fs::path model = scratch.dir / r.name;
        write(model, r.bytes);
        for (const char *command : {"render", "info", "export", "turntable"}) {
            SCOPED_TRACE(command);
            // No extension: each command would write its own format there.
            const std::string out = std::string(command) == "info" ? "" : " -o out";
            const ProgramRun run = runIn(scratch.dir, std::string(command) + " " + quoted(model) + out +
                                                          " --reader-seconds 2");
            ASSERT_NE(run.status, -1) << "hung past the reader's limit";
            expectRefused(run, 1);
            EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
            EXPECT_LT(run.err.size(), 400u) << "the line echoes the file";
            for (unsigned char c : run.err.substr(0, run.err.size() - 1)) EXPECT_GE(c, 0x20) << run.err;
            expectNothingLeft(scratch.dir, model);
        }
    }
}

TEST(ReaderCage, EachWayOfFailingHasItsLine) {
    const Scratch scratch;
    // The OFF reader's crash, the PLY reader's endless seek, and a model whose reading
    // needs more than the memory given.
    write(scratch.dir / "crash.off", reproducers()[0].bytes);
    write(scratch.dir / "hang.ply", reproducers()[1].bytes);
    std::string big;  // a grid of 300 x 300 vertices, 4 MB of text
    constexpr int kSide = 300;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) big += "v " + std::to_string(x) + " " + std::to_string(y) + " 0\n";
    for (int y = 0; y + 1 < kSide; ++y)
        for (int x = 0; x + 1 < kSide; ++x) {
            const int at = y * kSide + x + 1;
            big += "f " + std::to_string(at) + " " + std::to_string(at + 1) + " " + std::to_string(at + kSide + 1) +
                   " " + std::to_string(at + kSide) + "\n";
        }
    write(scratch.dir / "big.obj", big);
    struct Case {
        const char *file, *options, *says;
    };
    const Case cases[] = {
        {"crash.off", "", "the model reader failed (crashed)"},
        {"hang.ply", "--reader-seconds 2", "the model reader failed (took longer than 2 s)"},
        {"big.obj", "--reader-memory 64", "the model reader failed (ran out of memory)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run =
            runIn(scratch.dir, "render " + quoted(scratch.dir / c.file) + " -o out.png " + c.options);
        ASSERT_NE(run.status, -1);
        expectRefused(run, 1);
        EXPECT_EQ(run.err, "voxira: error: " + (scratch.dir / c.file).string() + ": " + c.says + "\n");
        EXPECT_FALSE(fs::exists(scratch.dir / "out.png"));
        for (const auto &e : fs::directory_iterator(scratch.dir))
            EXPECT_NE(e.path().filename().string().rfind("core", 0), 0u) << "a core file: " << e.path();
    }
    // The same big model with room enough reads.
    EXPECT_EQ(runIn(scratch.dir, "info " + quoted(scratch.dir / "big.obj")).status, 0);
}

TEST(ReaderCage, AnsweredAsTheReaderInProcess) {
    const Scratch scratch;
    const fs::path model = scratch.dir / "quad.obj";
    write(model, "o lid\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n");
    const LoadResult direct = loadModel(model.string());
    const LoadResult caged = loadModelCaged(model.string());
    ASSERT_TRUE(caged.ok) << caged.error;
    EXPECT_EQ(encodeLoadResult(caged), encodeLoadResult(direct));
    const LoadResult missing = loadModelCaged((scratch.dir / "none.obj").string());
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, loadModel((scratch.dir / "none.obj").string()).error);
}

// What a confined child may still do, tried in one: each line says whether the call
// went through.
std::string triedWhenConfined(const fs::path &dir, const fs::path &kept) {
    std::string report;
    auto tried = [&report](const char *what, long result) {
        report += what;
        report += result < 0 ? ": refused\n" : ": allowed\n";
    };
    const std::string file = kept.string(), other = (dir / "other").string();
    tried("read the model", open(file.c_str(), O_RDONLY));
    tried("open for writing", open(file.c_str(), O_WRONLY));
    tried("open for reading and writing", openat(AT_FDCWD, file.c_str(), O_RDWR));
    tried("create", open(other.c_str(), O_RDONLY | O_CREAT, 0644));
    tried("empty on opening", open(file.c_str(), O_RDONLY | O_TRUNC));
    tried("truncate", truncate(file.c_str(), 0));
    tried("rename", rename(file.c_str(), other.c_str()));
    tried("remove", unlink(file.c_str()));
    tried("link", link(file.c_str(), other.c_str()));
    tried("symlink", symlink(file.c_str(), other.c_str()));
    tried("make a folder", mkdir(other.c_str(), 0755));
    tried("change mode", chmod(file.c_str(), 0777));
    tried("open a socket", socket(AF_UNIX, SOCK_STREAM, 0));
    tried("write to standard error", ::write(2, "x", 1));
    char *const argv[] = {const_cast<char *>("/bin/true"), nullptr};
    tried("start a program", execv("/bin/true", argv));
    return report;
}

TEST(ReaderCage, TheConfinedChildWritesNothingButItsAnswer) {
    const Scratch scratch;
    const fs::path kept = scratch.dir / "model.obj";
    write(kept, "kept");
    const fs::perms mode = fs::status(kept).permissions();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ends[0]);
        if (!confineReader(ends[1], limitsFor({}, 0))) _exit(2);
        const std::string report = triedWhenConfined(scratch.dir, kept);
        _exit(::write(3, report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 3);
    }
    close(ends[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(report,
              "read the model: allowed\n"
              "open for writing: refused\nopen for reading and writing: refused\ncreate: refused\n"
              "empty on opening: refused\ntruncate: refused\nrename: refused\nremove: refused\n"
              "link: refused\nsymlink: refused\nmake a folder: refused\nchange mode: refused\n"
              "open a socket: refused\nwrite to standard error: refused\nstart a program: refused\n");
    EXPECT_EQ(slurp(kept), "kept");
    EXPECT_EQ(fs::status(kept).permissions(), mode);
    for (const auto &e : fs::directory_iterator(scratch.dir)) EXPECT_EQ(e.path(), kept);
}

TEST(ReaderCage, LimitsFollowTheFileUnlessGiven) {
    const ReaderLimits small = limitsFor({}, 1000);
    EXPECT_EQ(small.memoryMiB, 4096u + 16u);
    EXPECT_EQ(small.seconds, 11u);
    const ReaderLimits large = limitsFor({}, std::uintmax_t{300} << 20);
    EXPECT_EQ(large.memoryMiB, 4096u + 16u * 300u);
    EXPECT_EQ(large.seconds, 310u);
    const ReaderLimits given = limitsFor({128, 3}, std::uintmax_t{300} << 20);
    EXPECT_EQ(given.memoryMiB, 128u);
    EXPECT_EQ(given.seconds, 3u);
}

// ---- The hostile corpus ------------------------------------------------------------

const fs::path kHostile = fs::path(__FILE__).parent_path() / "hostile_models";

// Every file of the corpus through render: one error line and nothing written, or a
// picture that shows something; a new case is one more file.
TEST(HostileModels, EachEndsInAPictureOrOneLine) {
    int files = 0;
    for (const auto &entry : fs::directory_iterator(kHostile)) {
        if (entry.path().filename() == "README") continue;
        ++files;
        SCOPED_TRACE(entry.path().filename().string());
        const Scratch scratch;
        const ProgramRun run = runIn(scratch.dir, "render " + quoted(entry.path()) + " -o out.png --reader-seconds 3");
        ASSERT_NE(run.status, -1) << "hung";
        ASSERT_TRUE(run.status == 0 || run.status == 1) << "status " << run.status << ": " << run.err;
        if (run.status == 1) {
            expectRefused(run, 1);
            EXPECT_LT(run.err.size(), 400u) << "the line echoes the file";
            for (unsigned char c : run.err.substr(0, run.err.size() - 1)) EXPECT_GE(c, 0x20) << run.err;
            EXPECT_TRUE(fs::is_empty(scratch.dir)) << "an error left files behind";
            continue;
        }
        int w = 0, h = 0;
        const std::vector<std::uint8_t> rgb = readRgb(scratch.dir / "out.png", w, h);
        ASSERT_FALSE(rgb.empty());
        std::size_t covered = 0;
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            covered += rgb[i] != rgb[0] || rgb[i + 1] != rgb[1] || rgb[i + 2] != rgb[2];
        EXPECT_GT(covered, rgb.size() / 3 / 200) << "a picture of one colour from a model with faces";
    }
    EXPECT_GT(files, 0);
}

}  // namespace
