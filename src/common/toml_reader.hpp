// A small read-only view of a TOML document: kinds, values, where each part
// lies in the text, and the children of tables in byte order of their names.
// toml_reader.cpp is the one file that sees the TOML library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"

namespace ostrel::toml {

enum class Kind { String, Integer, Float, Boolean, DateTime, Array, Table };

// Where a part of the text lies: the line and column of its first character
// (both from 1; the column counts characters) and its bytes [begin, end).
struct Span {
    std::size_t line = 1;
    std::size_t column = 1;
    std::size_t begin = 0;
    std::size_t end = 0;
};

class Document;
struct Member;

// One value of a document; valid as long as its Document.
class Value {
public:
    Kind kind() const;
    Span span() const;
    std::string_view string() const;  // kind String
    std::int64_t integer() const;     // kind Integer
    double floating() const;          // kind Float
    bool boolean() const;             // kind Boolean
    // Kind Table: the keys and their values in byte order of the keys.
    std::vector<Member> members() const;
    // Kind Array: the elements in order.
    std::vector<Value> elements() const;

private:
    friend class Document;
    Value(const Document* doc, const void* node) : doc_(doc), node_(node) {}
    const Document* doc_;
    const void* node_;
};

struct Member {
    std::string_view key;
    Span key_span;
    Value value;
};

struct ParseError {
    std::string message;
    Span span;
};

// The deepest nesting a text may have: the parts of a table header or
// dotted key, plus every array and inline table around a value. The TOML
// library recurses once per level, and a few hundred thousand exhaust the
// stack; no profile comes near this.
inline constexpr std::size_t MAX_NESTING = 100;

class Document {
public:
    // Reads a TOML 1.1 text; a syntax error comes with the place the reader
    // blames. A text nested deeper than MAX_NESTING is refused at the first
    // level too many, before the library sees it.
    static Result<Document, ParseError> parse(std::string_view text);

    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    // The top-level table.
    Value root() const;

private:
    friend class Value;
    struct Impl;
    explicit Document(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// The several-line form in which an error at a span of the text reaches the
// user: a heading with line and column, the line itself in a numbered gutter
// (of a line longer than 100 characters, the 100 around the span, with "..."
// where it was cut), carets under the span (one per byte, within what is
// shown, at least one), and the message, each of its lines cut likewise.
// Every line ends with a line feed.
std::string error_text(std::string_view text, const Span& span, std::string_view message);

}  // namespace ostrel::toml
