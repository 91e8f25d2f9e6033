// webp.cpp: animated WebP through libwebp: lossless frames coded alone, then muxed.
#include "host/image/webp.h"

#include "host/image/atomic_file.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>
#include <cstdio>

namespace voxira::image {

namespace {

constexpr int kMostSide = 16383;  // WebP's largest canvas and frame side

}  // namespace

WebpFrameCode codeWebpFrame(const std::uint8_t *pixels, std::ptrdiff_t stride, const Palette &palette,
                            PixelRect rect, int durationMs) {
    WebpFrameCode code;
    code.durationMs = durationMs;
    if (!pixels) {
        code.error = "frame has no pixels";
        return code;
    }
    if (rect.empty()) rect = {0, 0, 1, 1};
    rect.w += rect.x & 1;
    rect.h += rect.y & 1;
    rect.x &= ~1;
    rect.y &= ~1;
    if (rect.w > kMostSide || rect.h > kMostSide) {
        code.error = "image size does not fit a WebP";
        return code;
    }
    code.x = rect.x;
    code.y = rect.y;

    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 0) || !WebPPictureInit(&picture)) {
        code.error = "WebP encoder version mismatch";
        return code;
    }
    picture.use_argb = 1;
    picture.width = rect.w;
    picture.height = rect.h;
    if (!WebPPictureAlloc(&picture)) {
        code.error = "out of memory for a WebP frame";
        return code;
    }
    std::uint32_t argb[256];
    for (int i = 0; i < 256; ++i)
        argb[i] = 0xFF000000u | std::uint32_t{palette[i].r} << 16 | std::uint32_t{palette[i].g} << 8 | palette[i].b;
    for (int y = 0; y < rect.h; ++y) {
        const std::uint8_t *in = pixels + (rect.y + y) * stride + rect.x;
        std::uint32_t *out = picture.argb + static_cast<std::ptrdiff_t>(y) * picture.argb_stride;
        for (int x = 0; x < rect.w; ++x) out[x] = argb[in[x]];
    }
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (WebPEncode(&config, &picture)) code.bytes.assign(writer.mem, writer.mem + writer.size);
    else code.error = "WebP encoder failed";
    WebPMemoryWriterClear(&writer);
    WebPPictureFree(&picture);
    return code;
}

WriteResult writeWebpAnimation(const std::string &path, int width, int height,
                               const std::vector<WebpFrameCode> &frames) {
    if (width <= 0 || height <= 0 || width > kMostSide || height > kMostSide)
        return {false, "image size does not fit a WebP"};
    for (const WebpFrameCode &f : frames)
        if (!f.error.empty()) return {false, f.error};
    AtomicFile file(path);
    if (!file.stream()) return {false, file.error()};
    WebPMux *mux = WebPMuxNew();
    if (!mux) return {false, "out of memory for a WebP file"};
    WebPMuxAnimParams loop{0xFF000000u, 0};  // opaque black behind the first frame, loop forever
    bool ok = WebPMuxSetCanvasSize(mux, width, height) == WEBP_MUX_OK &&
              WebPMuxSetAnimationParams(mux, &loop) == WEBP_MUX_OK;
    for (const WebpFrameCode &f : frames) {
        if (!ok) break;
        WebPMuxFrameInfo info{};
        info.bitstream = {f.bytes.data(), f.bytes.size()};
        info.x_offset = f.x;
        info.y_offset = f.y;
        info.duration = f.durationMs;
        info.id = WEBP_CHUNK_ANMF;
        info.dispose_method = WEBP_MUX_DISPOSE_NONE;
        info.blend_method = WEBP_MUX_NO_BLEND;
        ok = WebPMuxPushFrame(mux, &info, 0) == WEBP_MUX_OK;
    }
    WebPData data{};
    ok = ok && WebPMuxAssemble(mux, &data) == WEBP_MUX_OK;
    WebPMuxDelete(mux);
    if (!ok) {
        WebPDataClear(&data);
        return {false, "WebP file could not be put together"};
    }
    const bool written = std::fwrite(data.bytes, 1, data.size, file.stream()) == data.size;
    const int err = errno;
    WebPDataClear(&data);
    if (!written) return {false, systemReason(err)};
    if (!file.commit()) return {false, file.error()};
    return {true, {}};
}

}  // namespace voxira::image
