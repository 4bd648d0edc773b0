// Reads ca65's listings (-l), so that tests can hold the decoder against the
// assembler: each instruction with its address, its bytes, its source text and
// the widths ca65 assembled it with, and the labels of the file.
#pragma once

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opcodes.hpp"

namespace ostrel::test {

struct ListedInstr {
    std::string segment;
    std::uint32_t addr = 0;  // segment base added for relocatable segments
    // The bytes; nothing where the linker fills them in.
    std::vector<std::optional<std::uint8_t>> bytes;
    std::string mnemonic;  // upper case
    std::string operand;   // as written, without the comment
    Flags widths;          // as set by .a8, .a16, .i8 and .i16
};

struct Listing {
    std::vector<ListedInstr> instrs;
    std::map<std::string, std::uint32_t> labels;
};

namespace listing_detail {

inline std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

inline bool is_ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool is_ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

inline std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace listing_detail

// A listing line is "AAAAAAr L  BB BB BB BB  source": six hex digits of
// address ("r" when relocatable), the include level, up to four bytes from
// column 11, and the source from column 24. Longer byte runs continue on
// lines without source. `bases` gives where the linker puts each relocatable
// segment. An empty listing means the file could not be read.
inline Listing read_listing(const std::string& path, const std::map<std::string, std::uint32_t>& bases) {
    using namespace listing_detail;
    Listing out;
    std::ifstream in(path);
    std::string line, segment;
    Flags widths = Flags::RESET;
    bool continues_instr = false;
    while (std::getline(in, line)) {
        if (line.size() < 11 || (line[6] != 'r' && line[6] != ' ')) continue;
        bool is_addr = true;
        for (int i = 0; i < 6; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(line[i]))) is_addr = false;
        if (!is_addr) continue;
        std::uint32_t addr = static_cast<std::uint32_t>(std::stoul(line.substr(0, 6), nullptr, 16));
        if (line[6] == 'r') {
            auto base = bases.find(segment);
            if (base != bases.end()) addr += base->second;
        }
        std::vector<std::optional<std::uint8_t>> bytes;
        for (std::size_t col = 11; col + 2 <= std::min<std::size_t>(line.size(), 23); col += 3) {
            std::string b = line.substr(col, 2);
            if (b == "  ") break;
            if (std::isxdigit(static_cast<unsigned char>(b[0])) && std::isxdigit(static_cast<unsigned char>(b[1])))
                bytes.push_back(static_cast<std::uint8_t>(std::stoul(b, nullptr, 16)));
            else
                bytes.push_back(std::nullopt);  // "rr" (filled in by the linker) or "xx" (reserved)
        }
        std::string source = line.size() > 24 ? line.substr(24) : "";
        if (auto semi = source.find(';'); semi != std::string::npos) source.erase(semi);
        source = trim(source);
        if (source.empty()) {
            // More bytes of the statement above.
            if (continues_instr) {
                auto& into = out.instrs.back().bytes;
                into.insert(into.end(), bytes.begin(), bytes.end());
            }
            continue;
        }
        continues_instr = false;
        if (source.rfind(".segment", 0) == 0) {
            auto q1 = source.find('"'), q2 = source.rfind('"');
            segment = source.substr(q1 + 1, q2 - q1 - 1);
            continue;
        }
        // A label, alone or in front of a statement.
        std::size_t n = 0;
        while (n < source.size() && is_ident_char(source[n])) ++n;
        if (n > 0 && is_ident_start(source[0]) && n < source.size() && source[n] == ':') {
            out.labels[source.substr(0, n)] = addr;
            source = trim(std::string_view(source).substr(n + 1));
        }
        if (source == ".a8") widths.m = true;
        if (source == ".a16") widths.m = false;
        if (source == ".i8") widths.x = true;
        if (source == ".i16") widths.x = false;
        if (source.empty() || source[0] == '.' || bytes.empty()) continue;
        std::size_t end = source.find_first_of(" \t");
        ListedInstr ins;
        ins.segment = segment;
        ins.addr = addr;
        ins.bytes = std::move(bytes);
        ins.mnemonic = upper(source.substr(0, end));
        ins.operand = end == std::string::npos ? "" : trim(std::string_view(source).substr(end));
        ins.widths = widths;
        out.instrs.push_back(std::move(ins));
        continues_instr = true;
    }
    return out;
}

// An operand reduced to its form and its numbers, so that ca65's source and
// the decoder's text can be compared: each number ($hex, decimal or a known
// label) becomes "N" in the form and its value goes to `numbers`; blanks are
// dropped and letters upper-cased ("($12,s),y" gives "(N,S),Y" and 0x12).
struct OperandForm {
    std::string form;
    std::vector<std::uint32_t> numbers;
    bool operator==(const OperandForm&) const = default;
};

inline OperandForm operand_form(std::string_view text, const std::map<std::string, std::uint32_t>& labels) {
    using namespace listing_detail;
    OperandForm out;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '$' || std::isdigit(static_cast<unsigned char>(c))) {
            const bool hex = c == '$';
            const std::size_t start = hex ? i + 1 : i;
            std::size_t end = start;
            while (end < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                                             : std::isdigit(static_cast<unsigned char>(text[end]))))
                ++end;
            if (end == start) return {};  // a "$" without digits: neither side writes one
            out.form += 'N';
            std::string digits(text.substr(start, end - start));
            out.numbers.push_back(static_cast<std::uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10)));
            i = end;
        } else if (is_ident_start(c)) {
            std::size_t k = i;
            while (k < text.size() && is_ident_char(text[k])) ++k;
            std::string word(text.substr(i, k - i));
            if (auto label = labels.find(word); label != labels.end()) {
                out.form += 'N';
                out.numbers.push_back(label->second);
            } else {
                out.form += upper(word);
            }
            i = k;
        } else {
            if (!std::isspace(static_cast<unsigned char>(c))) out.form += c;
            ++i;
        }
    }
    return out;
}

}  // namespace ostrel::test
