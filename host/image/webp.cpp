// webp.cpp: animated WebP through libwebp: lossless frames coded alone, then muxed.
#include "host/image/webp.h"

#include "host/image/output_file.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace voxira::image {

namespace {

// Codes palette pictures into separate lossless WebP pictures and joins them into one looping
// animation. Coding a frame touches no writer state; the writer collects the coded frames in
// memory, in the order they are added, and opens the output only in finish(), once the whole file
// has been assembled. Failures while coding travel inside the frame as text, and the writer keeps
// the first one it meets.
constexpr int kMostSide = 16383;  // WebP's largest canvas and frame side

}  // namespace

CodedFrame codeWebpFrame(const PaletteImage &picture, PixelRect rect, int) {
    CodedFrame code;
    if (!picture.pixels || !picture.palette || picture.stride < picture.width) {
        code.error = "frame has no pixels or a short row stride";
        return code;
    }
    if (rect.empty()) rect = {0, 0, 1, 1};
    // The size grows before the offset is rounded down, as the odd bit is gone afterwards. The
    // right and bottom edges stay put: x 5, w 4 becomes x 4, w 5, still ending at 9.
    rect.w += rect.x & 1;
    rect.h += rect.y & 1;
    rect.x &= ~1;
    rect.y &= ~1;
    // Tested after widening, which can itself pass the limit: 16383 wide at an odd x becomes
    // 16384.
    if (rect.w > kMostSide || rect.h > kMostSide) {
        code.error = "image size does not fit a WebP";
        return code;
    }
    code.x = rect.x;
    code.y = rect.y;

    WebPConfig config;
    WebPPicture out;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0) || !WebPPictureInit(&out)) {
        code.error = "WebP encoder version mismatch";
        return code;
    }
    // Set before the allocation, which picks the ARGB or YUV planes by it; ARGB keeps the
    // palette's colours exact.
    out.use_argb = 1;
    out.width = rect.w;
    out.height = rect.h;
    if (!WebPPictureAlloc(&out)) {
        code.error = "out of memory for a WebP frame";
        return code;
    }
    const Palette &palette = *picture.palette;
    std::uint32_t argb[256];
    // Opaque 0xAARRGGBB words, so {255, 128, 0} becomes 0xFFFF8000.
    for (int i = 0; i < 256; ++i)
        argb[i] = 0xFF000000u | std::uint32_t{palette[static_cast<std::size_t>(i)].r} << 16 |
                  std::uint32_t{palette[static_cast<std::size_t>(i)].g} << 8 | palette[static_cast<std::size_t>(i)].b;
    for (int y = 0; y < rect.h; ++y) {
        const std::uint8_t *in = picture.pixels + (rect.y + y) * picture.stride + rect.x;
        // argb_stride counts pixels, not bytes, unlike the source's stride.
        std::uint32_t *row = out.argb + static_cast<std::ptrdiff_t>(y) * out.argb_stride;
        for (int x = 0; x < rect.w; ++x) row[x] = argb[in[x]];
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    out.writer = WebPMemoryWrite;
    out.custom_ptr = &writer;
    // The bytes are copied out because the writer's memory is released just below, whether or not
    // encoding succeeded.
    if (WebPEncode(&config, &out)) code.bytes.assign(writer.mem, writer.mem + writer.size);
    else code.error = "WebP encoder failed";
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&out);
    return code;
}

struct WebpWriter::State {
    std::string path;
    int width, height, delay;
    Palette palette;
    std::vector<CodedFrame> frames;
    std::string error;  // the first failure; every later call reports it
};

WebpWriter::WebpWriter(const std::string &path, int width, int height, const Palette &palette, int delay)
    : state_(std::make_unique<State>(State{path, width, height, delay, palette, {}, {}})) {
    // A constructor has no result to return, so a failure waits in the state for the next call to
    // report.
    if (width <= 0 || height <= 0 || width > kMostSide || height > kMostSide)
        state_->error = "image size does not fit a WebP";
    else if (std::string problem = outputProblem(path); !problem.empty())
        state_->error = problem;
}

WebpWriter::~WebpWriter() = default;

WriteResult WebpWriter::addFrame(const std::uint8_t *pixels, std::ptrdiff_t stride) {
    State &s = *state_;
    return addCodedFrame(codeWebpFrame({s.width, s.height, stride, pixels, &s.palette}, {0, 0, s.width, s.height}, s.delay));
}

WriteResult WebpWriter::addCodedFrame(const CodedFrame &frame) {
    State &s = *state_;
    // An earlier error wins over this frame's own, and after either no frame is added.
    if (s.error.empty() && !frame.error.empty()) s.error = frame.error;
    if (!s.error.empty()) return failure(s.error);
    s.frames.push_back(frame);
    return written();
}

WriteResult WebpWriter::finish() {
    State &s = *state_;
    if (!s.error.empty()) return failure(s.error);
    WebPMux *mux = WebPMuxNew();
    if (!mux) return failure("out of memory for a WebP file");
    WebPMuxAnimParams loop{0xFF000000u, 0};  // opaque black behind the first frame, loop forever
    bool ok = WebPMuxSetCanvasSize(mux, s.width, s.height) == WEBP_MUX_OK &&
              WebPMuxSetAnimationParams(mux, &loop) == WEBP_MUX_OK;
    for (const CodedFrame &f : s.frames) {
        if (!ok) break;
        WebPMuxFrameInfo info{};
        info.bitstream = {f.bytes.data(), f.bytes.size()};
        info.x_offset = f.x;
        info.y_offset = f.y;
        // Centiseconds to the milliseconds WebP counts in: 4 becomes 40.
        info.duration = s.delay * 10;
        info.id = WEBP_CHUNK_ANMF;
        // The canvas is kept between frames and each rectangle overwrites what it covers, so a
        // frame may hold only the part that changed.
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        // The 0 means the muxer does not copy the bytes: s.frames must stay unchanged until the
        // file is assembled.
        ok = WebPMuxPushFrame(mux, &info, 0) == WEBP_MUX_OK;
    }
    WebPData data{};
    ok = ok && WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
    // The assembled data has memory of its own, so the muxer can go before the file is written.
    WebPMuxDelete(mux);
    if (!ok) {
        WebPDataClear(&data);
        s.error = "WebP file could not be put together";
        return failure(s.error);
    }
    OutputFile file(s.path);
    // commit() is reached only after every byte was accepted by the stream.
    bool done = file.stream() && std::fwrite(data.bytes, 1, data.size, file.stream()) == data.size && file.commit();
    WebPDataClear(&data);
    if (!done) {
        s.error = file.error().empty() ? systemReason(errno) : file.error();
        return failure(s.error);
    }
    return written();
}

}  // namespace voxira::image
