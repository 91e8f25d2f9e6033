// gif.cpp: animated GIF output, looping forever, one global palette: the file through
// giflib, the frames coded side by side by our own LZW coder.
#include "host/image/gif.h"

#include "host/image/gif_lzw.h"
#include "host/image/output_file.h"

#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace voxira::image {

// Builds an animated GIF in one output file that two routes write to. The constructor sends the
// header, palette and loop block through giflib; frames then arrive either as raw pixels, which
// addFrame() has giflib compress, or as ready-made blocks from codeGifFrame(), which
// addCodedFrame() appends to the same stream. Coding uses no writer state, so frames can be coded
// apart from the writer, but they must be added in display order. finish() writes the end of the
// GIF and commits the file.
struct GifWriter::State {
    OutputFile file;
    GifFileType *gif = nullptr;
    int width, height, delay;
    std::string error;  // the first failure; every later call reports it
    explicit State(const std::string &path) : file(path) {}
};

namespace {

// giflib's output callback: the stream comes from the pointer given to EGifOpen, and the count
// returned tells giflib whether all bytes were taken.
int writeToFile(GifFileType *gif, const GifByteType *bytes, int count) {
    auto *stream = static_cast<std::FILE *>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(count), stream));
}

std::string gifReason(int code) {
    const char *text = GifErrorString(code);
    return text ? text : "GIF encoder failed";
}

}  // namespace

GifWriter::GifWriter(const std::string &path, int width, int height, const Palette &palette, int delay)
    : state_(std::make_unique<State>(path)) {
    State &s = *state_;
    s.width = width;
    s.height = height;
    s.delay = delay;
    if (!s.file.stream()) {
        s.error = s.file.error();
        return;
    }
    // GIF stores each dimension in two bytes, hence the limit of 65535.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        s.error = "image size does not fit a GIF";
        return;
    }
    int code = 0;
    s.gif = EGifOpen(s.file.stream(), writeToFile, &code);
    if (!s.gif) {
        s.error = gifReason(code);
        return;
    }
    // Has to precede the screen descriptor, because the version is written with it. The control
    // and loop extensions belong to GIF89a.
    EGifSetGifVersion(s.gif, true);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {palette[i].r, palette[i].g, palette[i].b};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    const int ok = EGifPutScreenDesc(s.gif, width, height, 8, 0, map);
    // The screen descriptor keeps its own copy of the map, so this one is freed on success and
    // failure alike.
    GifFreeMapObject(map);
    if (ok == GIF_ERROR) {
        s.error = gifReason(s.gif->Error);
        return;
    }
    // Loop forever.
    const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block number 1, then a two-byte repeat count, low byte first; a count of 0 means without
    // end.
    const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(s.gif, sizeof netscape, netscape) == GIF_ERROR ||
        EGifPutExtensionBlock(s.gif, sizeof loop, loop) == GIF_ERROR || EGifPutExtensionTrailer(s.gif) == GIF_ERROR)
        s.error = gifReason(s.gif->Error);
}

GifWriter::~GifWriter() {
    // Still set only when finish() did not get as far as closing it. Closing can write to the
    // stream, so it happens here, while state_ and its file still exist.
    if (state_->gif) {
        int code = 0;
        EGifCloseFile(state_->gif, &code);
        state_->gif = nullptr;
    }
    // OutputFile removes the temporary file unless finish() renamed it.
}

WriteResult GifWriter::addFrame(const std::uint8_t *pixels, std::ptrdiff_t stride) {
    State &s = *state_;
    if (!s.error.empty()) return {false, s.error};
    // A bad argument is reported but not stored in s.error: nothing has been written yet, so the
    // writer can still take a correct frame.
    if (!pixels || stride < s.width) return {false, "frame has no pixels or a short row stride"};
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = s.delay;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType ext[4];
    const std::size_t len = EGifGCBToExtension(&gcb, ext);
    std::vector<GifPixelType> row(static_cast<std::size_t>(s.width));
    bool ok = EGifPutExtension(s.gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) != GIF_ERROR &&
              EGifPutImageDesc(s.gif, 0, 0, s.width, s.height, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < s.height; ++y) {
        // EGifPutLine takes a non-const line and may mask its pixels, so it works on a copy and
        // the caller's frame stays unchanged.
        std::memcpy(row.data(), pixels + y * stride, row.size());
        ok = EGifPutLine(s.gif, row.data(), s.width) != GIF_ERROR;
    }
    if (!ok) {
        s.error = gifReason(s.gif->Error);
        return {false, s.error};
    }
    return {true, {}};
}

namespace {

// Low byte first, as GIF stores its numbers: 300 is 0x012C and goes out as 0x2C, 0x01.
void putShort(std::vector<std::uint8_t> &out, int v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

}  // namespace

// The rectangle is coded straight from the picture, framed by this frame's control
// block and its place on the canvas.
CodedFrame codeGifFrame(const PaletteImage &picture, PixelRect rect, int delay) {
    const std::ptrdiff_t stride = picture.stride;
    const int width = picture.width, height = picture.height;
    CodedFrame code;
    if (!picture.pixels || !picture.palette || stride < width || width <= 0 || height <= 0 || width > 65535 ||
        height > 65535) {
        code.error = "frame has no pixels or a short row stride";
        return code;
    }
    // An empty rectangle still has to yield an image for the delay to apply to, so the top left
    // pixel is drawn again. Any other rectangle must lie within the picture, since the coder reads
    // it directly.
    if (rect.empty()) rect = {0, 0, 1, 1};
    code.x = rect.x;
    code.y = rect.y;
    // Graphics control: shown for `delay`, then left in place; no transparency.
    code.bytes = {0x21, 0xF9, 0x04, 0x04};
    putShort(code.bytes, delay);
    // The transparent index, unused because its flag is clear, and the zero that ends the block.
    code.bytes.insert(code.bytes.end(), {0x00, 0x00});
    code.bytes.push_back(0x2C);
    for (int v : {rect.x, rect.y, rect.w, rect.h}) putShort(code.bytes, v);
    code.bytes.push_back(0x00);  // no local colour table, not interlaced
    // The pointer moves to the rectangle's first pixel while the stride stays that of the whole
    // picture, so each step down lands in the same column.
    appendGifImageData(picture.pixels + rect.y * stride + rect.x, stride, rect.w, rect.h, code.bytes);
    return code;
}

WriteResult GifWriter::addCodedFrame(const CodedFrame &frame) {
    State &s = *state_;
    if (!s.error.empty()) return {false, s.error};
    if (!frame.error.empty()) {
        // A frame that failed to code stops the whole animation: the error is kept, and finish()
        // will then refuse to commit.
        s.error = frame.error;
        return {false, s.error};
    }
    // Between images the encoder holds nothing back, so the frame's blocks go
    // straight to the file in their place.
    if (std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), s.file.stream()) != frame.bytes.size()) {
        s.error = systemReason(errno);
        return {false, s.error};
    }
    return {true, {}};
}

WriteResult GifWriter::finish() {
    State &s = *state_;
    if (!s.error.empty()) return {false, s.error};
    int code = 0;
    // Comes before commit() because closing writes the GIF's final byte to the stream. The pointer
    // is cleared even on failure so that the destructor does not close it a second time.
    const int closed = EGifCloseFile(s.gif, &code);
    s.gif = nullptr;
    if (closed == GIF_ERROR) {
        s.error = gifReason(code);
        return {false, s.error};
    }
    if (!s.file.commit()) {
        s.error = s.file.error();
        return {false, s.error};
    }
    return {true, {}};
}

}  // namespace voxira::image
