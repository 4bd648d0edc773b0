// Fuzz target of the profile reader: Config::parse must turn any bytes into
// a Config or one of its error texts, never crash; a Config keeps every
// promise its users rely on without checking, and the same text always gives
// the same result.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/text.hpp"
#include "config.hpp"
#include "error_texts.hpp"

namespace {

using namespace ostrel;
using namespace ostrel::config;

void require(bool ok) {
    if (!ok) __builtin_trap();
}

bool addr_ok(std::uint32_t a) { return a <= 0xFFFFFF; }

void check_config(const Config& c) {
    for (const Entry& e : c.entries) require(addr_ok(e.addr));
    for (const auto& [site, t] : c.tables) {
        require(addr_ok(site));
        require(t.size == 2 || t.size == 3);
        require(t.count <= MAX_TABLE_COUNT);
        require(t.at.has_value() == (t.kind == TableKind::Indirect));
        require(t.split.has_value() == (t.kind == TableKind::Split));
        if (t.at) require(addr_ok(*t.at));
        if (t.split)
            require(addr_ok(t.split->lo) && addr_ok(t.split->hi) && (!t.split->bank || addr_ok(*t.split->bank)));
    }
    for (const auto& [addr, h] : c.inline_helpers) {
        require(addr_ok(addr));
        require(h.size == 2 || h.size == 3);
        if (h.exit) require(c.helper_exits.count(*h.exit) == 1);
    }
    for (auto a : c.helper_exits) require(addr_ok(a));
    for (auto a : c.no_return) require(addr_ok(a));
    for (auto a : c.not_code) require(addr_ok(a));
    for (const auto& [a, f] : c.assume) require(addr_ok(a));
    if (c.game) require(!c.game->id.empty());
    for (std::size_t i = 0; i < c.hooks.size(); ++i) {
        const Hook& h = c.hooks[i];
        require(addr_ok(h.addr) && !h.call.empty());
        if (h.goto_) require(addr_ok(*h.goto_));
        switch (h.kind) {
            case HookKind::Replace: require(h.ret && !h.goto_); break;
            case HookKind::Before:
            case HookKind::After: require(!h.ret && !h.goto_); break;
            case HookKind::Guard: require(h.ret.has_value() != h.goto_.has_value()); break;
        }
        for (std::size_t j = 0; j < i; ++j) require(c.hooks[j].addr != h.addr || c.hooks[j].kind != h.kind);
    }
    require(c.options.size() <= MAX_OPTIONS);
    for (const GameOption& o : c.options) {
        require(!o.key.empty() && o.key.size() <= MAX_OPTION_KEY && !o.label.empty());
        require(o.names.size() >= 2 && o.default_ < o.names.size());
    }
    if (c.resume) require(addr_ok(*c.resume));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = Config::parse(text);
    auto again = Config::parse(text);
    require(first.ok() == again.ok());
    if (first) {
        check_config(*first);
        require(*first == *again);
    } else {
        const std::string& e = first.error();
        require(e == again.error());
        require(!e.empty() && is_utf8(e) && fuzz::any_glob(fuzz::CONFIG_ERRORS, e));
        // The reader's errors come in their several-line form, each line
        // ended. (A check's message can end in a line feed too, when it
        // shows an address text as the profile wrote it.)
        if (e.rfind("TOML parse error at line ", 0) == 0) require(e.back() == '\n');
        // A text of megabytes is shown in part: no line of an error is long.
        for (std::size_t pos = 0; pos < e.size();) {
            const std::size_t end = std::min(e.find('\n', pos), e.size());
            require(end - pos <= 4096);
            pos = end + 1;
        }
    }
    return 0;
}
