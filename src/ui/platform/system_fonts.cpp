/*
 * Answers questions about font files through FreeType, either from bytes already in memory or
 * through a stream that asks a callback for each part. The coverage scan opens a file's faces in
 * turn over such a stream and folds their character maps into ranges. PagedFont uses the same
 * stream over a zeroed buffer: a FreeType read fills the missing pages from the file, then copies
 * from the buffer. The streamed paths create and drop a FreeType library per call, while OpenFace
 * keeps its own for life. Once a PagedFont has failed, it stays failed.
 */
#include "ui/platform/system_fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <iterator>
#include <utility>

namespace kavri::platform {

struct OpenFace::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    // The face goes first, because closing the library destroys its faces too and would leave this
    // pointer dangling. The null checks let open drop a half-built object at any early return.
    ~Handles() {
        if (face != nullptr) FT_Done_Face(face);
        if (library != nullptr) FT_Done_FreeType(library);
    }
};

OpenFace::OpenFace(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}

// Defined here because unique_ptr needs the complete Handles to delete it, and the header only
// declares that type.
OpenFace::~OpenFace() = default;

std::unique_ptr<OpenFace> OpenFace::open(std::span<const unsigned char> bytes, int index) {
    // FreeType takes the length as a signed long, which has 32 bits on Windows. A negative index
    // would make it merely probe the format instead of opening a face.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(LONG_MAX) || index < 0) {
        return nullptr;
    }
    auto handles = std::make_unique<Handles>();
    if (FT_Init_FreeType(&handles->library) != 0) return nullptr;
    if (FT_New_Memory_Face(handles->library, bytes.data(), static_cast<FT_Long>(bytes.size()),
                           index, &handles->face) != 0) {
        // Kept null so that ~Handles releases the library alone.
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
    // The descender is normally negative, so subtracting it adds its depth. Ascender 1900 and
    // descender -500 give 2400 font units; an advance of 1200 at 24 pixels is then 1200 * 24 /
    // 2400 = 12 pixels. The check below also keeps a zero height out of the division.
    const long height = static_cast<long>(face->ascender) - face->descender;
    FT_Fixed advance = 0;
    if (glyph == 0 || height <= 0 || FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0.0f;
    }
    return static_cast<float>(advance) * pixel_height / static_cast<float>(height);
}

bool ranges_contain(const CodePointRanges& ranges, char32_t code_point) {
    // Finds the first range that starts beyond the code point, so only the one before it can hold
    // it. With 20-7E and A0-FF (hex), 80 lands on the second range, and the first ends at 7E, so
    // the answer is no. This relies on the ranges being sorted and disjoint; an empty list gives
    // false.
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

// A file of `size` bytes read through `read_at`, as FreeType opens its faces.
struct ReadAtStream {
    ReadAtStream(std::size_t size, const ReadAt& read_at) {
        stream.size = static_cast<unsigned long>(size);
        // Only the address is kept, so the callback must outlive this stream. The const_cast is
        // needed because FreeType's field is a plain void pointer; read_stream restores the const.
        stream.descriptor.pointer = const_cast<ReadAt*>(&read_at);
        stream.read = read_stream;
        args.flags = FT_OPEN_STREAM;
        args.stream = &stream;
    }
    // args points at this object's own stream member, so a copy would still refer to the
    // original's.
    ReadAtStream(const ReadAtStream&) = delete;
    ReadAtStream& operator=(const ReadAtStream&) = delete;

    FT_StreamRec stream{};
    FT_Open_Args args{};
};

CodePointRanges face_ranges(FT_Face face) {
    CodePointRanges ranges;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) return ranges;
    FT_UInt glyph = 0;
    // FreeType walks the map in rising order and sets glyph to 0 at the end, so the ranges come
    // out sorted. Code points 41, 42 and 44 (hex) become 41-42 and 44-44.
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
    ReadAtStream file(size, read_at);
    // The real number of faces is known only once one is open, so the loop starts with one and
    // takes the count from each face it opens. It stops at 64 faces whatever the file claims.
    FT_Long count = 1;
    for (FT_Long index = 0; index < count && index < 64; ++index) {
        FT_Face face = nullptr;
        if (FT_Open_Face(library, &file.args, index, &face) != 0) {
            // If the first face fails, the file gives no result at all. A later failure adds an
            // empty list, so that positions in the result still match face indices.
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

// -- Fonts read in pages.

namespace {

constexpr std::size_t kPage = 4096;

}  // namespace

// Members are initialised in the order the class declares them: size_ needs file_, and both pages_
// and filled_ need size_. The page count rounds up: 10000 bytes give 14095 / 4096 = 3 pages.
PagedFont::PagedFont(std::unique_ptr<FontFile> file, int index)
    : file_(std::move(file)),
      index_(index),
      size_(file_->size()),
      pages_(reserve_zero_pages(size_)),
      filled_((size_ + kPage - 1) / kPage, false) {}

PagedFont::~PagedFont() {
    if (pages_ != nullptr) release_zero_pages(pages_, size_);
}

std::unique_ptr<PagedFont> PagedFont::open(const std::filesystem::path& path, int index) {
    std::unique_ptr<FontFile> file = FontFile::open(path);
    if (file == nullptr || index < 0 || file->size() > static_cast<std::size_t>(LONG_MAX)) {
        return nullptr;
    }
    std::unique_ptr<PagedFont> font(new PagedFont(std::move(file), index));
    // The null check must come first, since filling writes into the buffer. Reading with no code
    // points still opens the face, which pulls in its tables and proves that it has a Unicode map.
    if (font->pages_ == nullptr || !font->read_through({})) return nullptr;
    return font;
}

// Fills the pages of [offset, offset + count) that are not yet read. Once the file has changed
// nothing more is read: those pages stay zero, which FreeType takes as a damaged font.
bool PagedFont::fill(std::size_t offset, std::size_t count) {
    std::size_t page = offset / kPage;
    // count must be at least 1, or the subtraction wraps. Offset 4000 with count 200 ends at byte
    // 4199, so pages 0 and 1 are needed.
    const std::size_t last = (offset + count - 1) / kPage;
    while (page <= last) {
        if (filled_[page]) {
            ++page;
            continue;
        }
        // A run of pages not yet read, read at once.
        std::size_t end = page;
        while (end <= last && !filled_[end]) ++end;
        const std::size_t from = page * kPage;
        // The last page may be partial: in a file of 10000 bytes, page 2 starts at 8192 and has
        // 1808 bytes.
        const std::size_t length = std::min(end * kPage, size_) - from;
        if (!failed_ && !file_->unchanged()) failed_ = true;
        if (!failed_ && file_->read_at(from, std::span(pages_ + from, length)) != length) {
            // Cut short since it was opened: what came is let go again.
            std::memset(pages_ + from, 0, length);
            failed_ = true;
        }
        // After a failure the pages stay unmarked, but page still advances, so the loop ends.
        for (; page < end; ++page) filled_[page] = !failed_;
    }
    return !failed_;
}

// Opens the face through the pages and loads each glyph as the rasteriser will: every page a
// read touches is filled from the file first.
bool PagedFont::read_through(std::span<const char32_t> code_points) {
    // The result of fill is not passed on: FreeType gets the buffer's bytes either way, and
    // failed_ carries the failure to the return below. The length is at least 1 here, as
    // read_stream answers empty requests itself.
    const ReadAt read_at = [this](std::size_t offset, std::span<unsigned char> buffer) {
        if (offset >= size_) return std::size_t{0};
        const std::size_t length = std::min(buffer.size(), size_ - offset);
        fill(offset, length);
        std::memcpy(buffer.data(), pages_ + offset, length);
        return length;
    };
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return false;
    ReadAtStream pages(size_, read_at);
    FT_Face face = nullptr;
    bool read = false;
    if (FT_Open_Face(library, &pages.args, index_, &face) == 0) {
        read = FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0;
        if (read) {
            // Sized as the rasteriser sizes its faces; which bytes a glyph needs does not
            // depend on the size.
            FT_Size_RequestRec request{};
            request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
            // FreeType takes this height in 64ths, so it asks for 18 pixels.
            request.height = 18 * 64;
            FT_Request_Size(face, &request);
            for (const char32_t code_point : code_points) {
                const FT_UInt glyph = FT_Get_Char_Index(face, code_point);
                // The glyph is loaded only for the reads it causes. A code point without a glyph
                // is skipped and does not make the call fail.
                if (glyph != 0)
                    FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT);
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    // A file failure can come during the glyph loads, after read was set, so both are checked.
    return read && !failed_;
}

bool PagedFont::read_glyphs(std::span<const char32_t> code_points) {
    if (failed_) return false;
    return read_through(code_points);
}

std::size_t PagedFont::bytes_read() const {
    std::size_t pages = 0;
    for (std::size_t page = 0; page < filled_.size(); ++page) {
        // The last page counts only the bytes it has, so a fully read file adds up to exactly
        // size_.
        if (filled_[page]) pages += std::min(kPage, size_ - page * kPage);
    }
    return pages;
}

}  // namespace kavri::platform
