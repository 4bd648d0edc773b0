/*
 * Splits path texts into root, components, stem and extension by looking only at their characters,
 * never at the file system. The results are string_view slices of the caller's text, so they live
 * only as long as that text. root_len, trim_tail and last_start give the root's length, the path
 * without trailing separators or "." parts, and where the final component begins; the public
 * functions combine these three. On Windows both slashes separate, and a drive prefix belongs to
 * the root.
 */
#include "common/paths.hpp"

#include "common/text.hpp"

namespace ostrel::path {

bool is_separator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

namespace {

// Length of the root at the start of `p` ("/" or, on Windows, "C:\", "C:"
// and "\\server\share\"-like prefixes are kept whole by treating the leading
// separators and drive as root).
std::size_t root_len(std::string_view p) {
    std::size_t i = 0;
#ifdef _WIN32
    // A drive letter and colon count as root even with no separator after them, so "C:x" has root
    // "C:".
    if (p.size() >= 2 && p[1] == ':' &&
        ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')))
        i = 2;
#endif
    while (i < p.size() && is_separator(p[i])) ++i;
    return i;
}

// Drops trailing separators and trailing "." components (not the root).
std::string_view trim_tail(std::string_view p) {
    std::size_t root = root_len(p);
    for (;;) {
        while (p.size() > root && is_separator(p.back())) p.remove_suffix(1);
        // A "." is dropped only when a separator comes before it, so "a/b/./" becomes "a/b" while
        // "a/b." keeps its dot.
        if (p.size() > root + 1 && p.back() == '.' && is_separator(p[p.size() - 2])) {
            p.remove_suffix(1);
            continue;
        }
        return p;
    }
}

std::size_t last_start(std::string_view p) {
    std::size_t root = root_len(p);
    std::size_t i = p.size();
    while (i > root && !is_separator(p[i - 1])) --i;
    return i;
}

}  // namespace

std::optional<std::string_view> last_component(std::string_view p) {
    p = trim_tail(p);
    std::size_t start = last_start(p);
    std::string_view name = p.substr(start);
    if (name.empty() || name == ".") return std::nullopt;
    return name;
}

std::optional<std::string_view> file_name(std::string_view p) {
    auto name = last_component(p);
    if (name == "..") return std::nullopt;
    return name;
}

std::string_view stem_of(std::string_view name) {
    if (name == "..") return name;
    std::size_t dot = name.rfind('.');
    // dot == 0 keeps a leading-dot name such as ".profile" whole, so it has no extension;
    // "a.tar.gz" gives the stem "a.tar".
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

std::optional<std::string_view> file_stem(std::string_view p) {
    auto name = file_name(p);
    if (!name) return std::nullopt;
    return stem_of(*name);
}

std::optional<std::string_view> extension(std::string_view p) {
    auto name = file_name(p);
    if (!name) return std::nullopt;
    std::string_view stem = stem_of(*name);
    if (stem.size() == name->size()) return std::nullopt;
    return name->substr(stem.size() + 1);
}

std::optional<std::string_view> parent(std::string_view p) {
    std::string_view t = trim_tail(p);
    std::size_t root = root_len(t);
    if (t.size() <= root) return std::nullopt;  // empty or a root alone
    // Cutting at the start of the last component leaves its separators, which are then removed
    // down to the root: "/a/b" gives "/a", "/a" gives "/", and "b" gives "".
    std::string_view rest = t.substr(0, last_start(t));
    while (rest.size() > root && is_separator(rest.back())) rest.remove_suffix(1);
    return rest;
}

bool is_absolute(std::string_view p) {
#ifdef _WIN32
    if (p.size() >= 3 && p[1] == ':' && is_separator(p[2])) return true;
    return p.size() >= 2 && is_separator(p[0]) && is_separator(p[1]);
#else
    return !p.empty() && p[0] == '/';
#endif
}

std::string join(std::string_view base, std::string_view rest) {
    // A separator is added only when base does not already end in one, so "a/" joined with "b"
    // gives "a/b", not "a//b".
    if (base.empty() || is_absolute(rest)) return std::string(rest);
    std::string out(base);
    if (!is_separator(out.back())) out += separator;
    out += rest;
    return out;
}

std::string display(std::string_view p) { return lossy_utf8(p); }

}  // namespace ostrel::path
