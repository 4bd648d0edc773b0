#include "config.hpp"

#include <fmt/format.h>

#include "common/text.hpp"

namespace ostrel::config {

Result<std::uint32_t> parse_addr(std::string_view text) {
    auto bad = [&] { return err(fmt::format("bad address: {}", quote(text))); };
    std::string_view s = trim_white_space(text);
    while (!s.empty() && s.front() == '$') s.remove_prefix(1);
    std::string digits;
    for (char c : s)
        if (c != ':') digits += c;
    std::string_view rest = digits;
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    bool any = false;
    std::uint32_t value = 0;
    for (char c : rest) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return bad();
        value = value * 16 + static_cast<std::uint32_t>(d);
        if (value > 0xFFFFFF) return bad();  // leading zeros never get here
        any = true;
    }
    if (!any) return bad();
    return value;
}

Result<bool> width(std::optional<std::uint8_t> value, std::string_view what) {
    if (!value || *value == 8) return true;
    if (*value == 16) return false;
    return err(fmt::format("{}: width must be 8 or 16, got {}", what, *value));
}

}  // namespace ostrel::config
