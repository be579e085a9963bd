/*
 * Decodes a PNG into four-channel pixels and shrinks a logo into a set of square icons. The
 * decoder's buffers come from the image_memory functions, and the decoded block passes to the
 * returned image without a copy. Scaling is a box filter in two passes, first along rows, then
 * along columns, with the weights for each axis worked out beforehand by box_taps.
 */
#include "ui/shell/window_icon.h"

#include "ui/shell/image_memory.h"

// The PNG decoder, built here from the stb header with this program's memory for its buffers
// (image_memory.h), its functions private to this file.
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
// stb needs the allocation macros defined together and before its header is included; the sized
// form of realloc also passes the old block's size.
#define STBI_MALLOC(size) kavri::image_alloc(size)
#define STBI_REALLOC_SIZED(block, old_size, new_size) \
    kavri::image_realloc(block, old_size, new_size)
#define STBI_FREE(block) kavri::image_free(block)
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

namespace kavri {
namespace {

// One target pixel's share of the source along one axis: source index and weight, the weights
// of a target pixel adding up to 1.
struct Tap {
    int source;
    float weight;
};

// Splits `from` source pixels evenly among `to` targets. For 3 to 2 the step is 1.5: target 0
// takes source 0 with weight 2/3 and source 1 with 1/3, target 1 takes source 1 with 1/3 and
// source 2 with 2/3. `to` must be above zero.
std::vector<std::vector<Tap>> box_taps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / static_cast<double>(to);
    for (int i = 0; i < to; ++i) {
        const double begin = i * step;
        const double end = (i + 1) * step;
        // The `s < from` bound keeps rounding in `end` from reaching past the last source pixel.
        for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
            const double covered = std::min<double>(end, s + 1) - std::max<double>(begin, s);
            if (covered > 0) {
                taps[static_cast<std::size_t>(i)].push_back(
                    {s, static_cast<float>(covered / step)});
            }
        }
    }
    return taps;
}

// Colours are averaged weighted by their alpha, so that transparent pixels lend no colour.
RgbaImage scaled(const RgbaImage& image, int size) {
    // Each axis is scaled on its own, so an image that isn't square is stretched to fit.
    const auto columns = box_taps(image.width, size);
    const auto rows = box_taps(image.height, size);
    const auto width = static_cast<std::size_t>(image.width);
    // Rows first: every source row reduced to `size` premultiplied pixels.
    std::vector<float> narrowed(static_cast<std::size_t>(image.height) *
                                static_cast<std::size_t>(size) * 4u);
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
        const unsigned char* row = image.pixels.data() + y * width * 4u;
        for (std::size_t x = 0; x < columns.size(); ++x) {
            float* out = &narrowed[(y * columns.size() + x) * 4u];
            for (const Tap& tap : columns[x]) {
                const unsigned char* p = row + static_cast<std::size_t>(tap.source) * 4u;
                // Alpha is kept as 0 to 1 here, while the premultiplied colours stay on the 0 to
                // 255 scale.
                const float alpha = tap.weight * static_cast<float>(p[3]) / 255.0f;
                for (std::size_t c = 0; c < 3; ++c) out[c] += alpha * static_cast<float>(p[c]);
                out[3] += alpha;
            }
        }
    }
    RgbaImage icon;
    icon.width = size;
    icon.height = size;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(size) *
                                      static_cast<std::size_t>(size) * 4u);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < columns.size(); ++x) {
            float sum[4] = {};
            for (const Tap& tap : rows[y]) {
                const float* in =
                    &narrowed[(static_cast<std::size_t>(tap.source) * columns.size() + x) * 4u];
                for (std::size_t c = 0; c < 4; ++c) sum[c] += tap.weight * in[c];
            }
            unsigned char* out = &pixels[(y * columns.size() + x) * 4u];
            const float alpha = sum[3];
            for (std::size_t c = 0; c < 3; ++c) {
                // Undoes the premultiplication. An opaque 200 averaged equally with a transparent
                // pixel gives sum 100 and alpha 0.5, so the colour returns to 200 and alpha is
                // stored as 128. A fully transparent pixel becomes black instead of dividing by
                // zero.
                const float value = alpha > 0 ? sum[c] / alpha : 0.0f;
                out[c] = static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
            }
            out[3] = static_cast<unsigned char>(std::clamp(std::lround(alpha * 255.0f), 0L, 255L));
        }
    }
    icon.pixels = PixelBytes(std::move(pixels));
    return icon;
}

}  // namespace

Result<RgbaImage> decode_png_rgba(std::span<const unsigned char> png) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The final 4 makes stb deliver RGBA whatever the file holds; `channels` receives the file's
    // own count.
    unsigned char* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width,
                                                  &height, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        // stb leaves the reason empty for some truncated files.
        return fail(reason != nullptr && *reason != '\0' ? reason : "unknown decoder error");
    }
    RgbaImage image;
    image.width = width;
    image.height = height;
    // Widened before multiplying, so the product isn't computed in int.
    const std::size_t size =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4u;
    // The block came from image_alloc through STBI_MALLOC, so image_free is its matching release.
    image.pixels = PixelBytes(pixels, size, image_free);
    return image;
}

std::vector<RgbaImage> window_icons(RgbaImage&& logo) {
    // Leaves the caller's logo empty; the full-size image lives only until this function returns.
    const RgbaImage full = std::exchange(logo, RgbaImage{});
    std::vector<RgbaImage> icons;
    icons.reserve(kWindowIconSizes.size());
    // Every icon is scaled from the full image, not from the previous icon, so blur doesn't build
    // up.
    for (const int size : kWindowIconSizes) icons.push_back(scaled(full, size));
    return icons;
}

}  // namespace kavri
