#include "ui/platform/system_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "logic/platform/files.h"

namespace kavri::platform {

struct OpenFace::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

OpenFace::OpenFace(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

OpenFace::~OpenFace() = default;

std::unique_ptr<OpenFace> OpenFace::open(std::span<const unsigned char> bytes, int index) {
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(LONG_MAX) || index < 0) {
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    if (FT_Init_FreeType(&handles->library) != 0) return nullptr;
    if (FT_New_Memory_Face(handles->library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           index, &handles->face) != 0) {
        handles->face = nullptr;
        return nullptr;
    }
    // The same character map the rasteriser picks.
    if (FT_Select_Charmap(handles->face, FT_ENCODING_UNICODE) != 0) return nullptr;
    return std::unique_ptr<OpenFace>(new OpenFace(std::move(handles)));
}

bool OpenFace::has_glyph(char32_t code_point) const {
    return FT_Get_Char_Index(handles_->face, code_point) != 0;
}

int OpenFace::face_count() const {
    return static_cast<int>(handles_->face->num_faces);
}

float OpenFace::design_advance(char32_t code_point, float pixel_height) const {
    const FT_Face face = handles_->face;
    const FT_UInt glyph = FT_Get_Char_Index(face, code_point);
    const long height = static_cast<long>(face->ascender) - face->descender;
    FT_Fixed advance = 0;
    if (glyph == 0 || height <= 0 || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0.0f;
    }
    return static_cast<float>(advance) * pixel_height / static_cast<float>(height);
}

bool ranges_contain(const CodePointRanges& ranges, char32_t code_point) {
    const auto after = std::ranges::upper_bound(
        ranges, code_point, {},
        [](const std::pair<char32_t, char32_t>& range) { return range.first; });
    return after != ranges.begin() && std::prev(after)->second >= code_point;
}

namespace {

// FreeType's view of a file read through a ReadAt.
unsigned long read_stream(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                          unsigned long count) {
    // A count of zero asks whether the offset can be reached; zero means it can.
    if (count == 0) return offset <= stream->size ? 0 : 1;
    const auto* read_at = static_cast<const ReadAt*>(stream->descriptor.pointer);
    return static_cast<unsigned long>((*read_at)(offset, std::span(buffer, count)));
}

CodePointRanges face_ranges(FT_Face face) {
    CodePointRanges ranges;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return ranges;
    FT_UInt glyph = 0;
    for (FT_ULong code_point = FT_Get_First_Char(face, &glyph); glyph != 0;
         code_point = FT_Get_Next_Char(face, code_point, &glyph)) {
        if (code_point > 0x10FFFF) break;
        const auto value = static_cast<char32_t>(code_point);
        if (!ranges.empty() && ranges.back().second + 1 == value) {
            ranges.back().second = value;
        } else {
            ranges.emplace_back(value, value);
        }
    }
    return ranges;
}

}  // namespace

std::vector<CodePointRanges> font_file_coverage(std::size_t size, const ReadAt& read_at) {
    std::vector<CodePointRanges> faces;
    if (size == 0 || size > kMaxFontFileSize) return faces;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return faces;
    FT_StreamRec stream{};
    stream.size = static_cast<unsigned long>(size);
    stream.descriptor.pointer = const_cast<ReadAt*>(&read_at);
    stream.read = read_stream;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = &stream;
    FT_Long count = 1;
    for (FT_Long index = 0; index < count && index < 64; ++index) {
        FT_Face face = nullptr;
        if (FT_Open_Face(library, &args, index, &face) != 0) {
            if (index == 0) break;
            faces.emplace_back();
            continue;
        }
        count = face->num_faces;
        faces.push_back(face_ranges(face));
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return faces;
}

bool font_face_has_glyph(std::span<const unsigned char> bytes, int index, char32_t code_point) {
    const std::unique_ptr<OpenFace> face = OpenFace::open(bytes, index);
    return face != nullptr && face->has_glyph(code_point);
}

std::optional<SecretBytes> read_font_file(const std::filesystem::path& path) {
    Result<SecretBytes> bytes = read_whole_file(path, kMaxFontFileSize);
    if (!bytes || bytes->empty()) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace kavri::platform
