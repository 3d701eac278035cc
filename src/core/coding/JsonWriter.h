#pragma once

// Writing JSON text straight into a buffer, without building a tree first. The text is the one the
// tree's own compact writer (`writeJson`) gives for the same values: the same escapes, the same
// number forms, U+FFFD for bytes that are not UTF-8. Coders give a `write` beside `encode` that walks
// the value the same way (Coder.h, Record.h); `writeJsonText` is the entry point.
//
// The writer does not know which keys an object has already had: callers write keys in the order the
// tree would hold them (ascending byte order) and write each key once.

#include "core/coding/Encoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace pelto {

/// Growable text storage that keeps its memory between uses, so a writer that runs every few seconds
/// (autosave) does not fault in fresh pages for every document it writes. Unlike std::string it does
/// not zero what it reserves.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(TextBuffer&& other) noexcept { *this = std::move(other); }
    TextBuffer& operator=(TextBuffer&& other) noexcept {
        data_ = std::move(other.data_);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    [[nodiscard]] const char* data() const { return data_.get(); }
    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] std::string_view view() const { return {data_.get(), size_}; }
    /// Forgets the text and keeps the memory.
    void clear() { size_ = 0; }
    /// Forgets the text past `size`.
    void truncate(std::size_t size) { size_ = size < size_ ? size : size_; }

private:
    friend class JsonWriter;
    void reserve(std::size_t capacity);

    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

/// Appends JSON values to a `TextBuffer`. Commas are placed by the writer: a value or key that follows
/// another value in the same container gets one. The buffer is borrowed, the options copied (the
/// default argument is a temporary); the writer's text is in the buffer once the writer is destroyed
/// or `flush` is called.
class JsonWriter {
public:
    explicit JsonWriter(TextBuffer& buffer, const EncodeOptions& options = {});
    ~JsonWriter() { flush(); }
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    [[nodiscard]] const EncodeOptions& options() const { return options_; }

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    /// The key of the next value in the current object.
    void key(std::string_view name);

    void null();
    void boolean(bool value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    /// A finite number: whole numbers of magnitude below 2^53 without a fraction, others in the
    /// shortest form that reads back the same. NaN and the infinities throw `EncodingError` (without a
    /// coding path; `writeJsonText` finds it).
    void number(double value);
    void string(std::string_view text);
    /// A value already built as a tree, written as `writeJson` writes it.
    void tree(const Json& value);

    /// Stores what has been written into the buffer and goes on writing into `next` (empty or not),
    /// in the same place of the same value: the next value still gets its comma. Lets a caller write
    /// one long array elsewhere (on other threads) and splice it in between two buffers.
    void continueIn(TextBuffer& next);
    /// Stores what has been written into the buffer; the writer stays usable.
    void flush();

private:
    void open(char bracket);
    void close(char bracket);
    void separate() {
        if (needsComma_)
            put(',');
        needsComma_ = false;
    }
    void put(char c) {
        ensure(1);
        *cursor_++ = c;
    }
    void ensure(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - cursor_) < bytes)
            grow(bytes);
    }
    void grow(std::size_t bytes);
    void attach(TextBuffer& buffer);
    void writeQuoted(std::string_view text);

    TextBuffer* buffer_;
    EncodeOptions options_;
    char* cursor_ = nullptr;
    char* end_ = nullptr;
    bool needsComma_ = false;
};

} // namespace pelto
