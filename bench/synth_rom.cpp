/*
 * Builds a random LoROM image of many functions and describes everything it emitted. Gen::function
 * writes each function into a Blob through Emit, which tracks the register widths as the code
 * would run and records every instruction with them. Operands that need final addresses are left
 * as zeros with a Fixup. Functions are made from the highest index down, because a caller needs
 * its callees' exit widths. Blobs are then laid out in banks, fixups are patched, and the bytes, a
 * sorted instruction manifest, the table and helper config and its TOML profile are produced from
 * the same data.
 */
#include "synth_rom.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <initializer_list>

#include <fmt/format.h>

#include "common/flat_hash.hpp"
#include "disasm.hpp"
#include "platform/platform.hpp"
#include "rng.hpp"
#include "rom.hpp"

namespace ostrel::bench {

namespace {

// What a fixed-up operand refers to: another blob by index (as a 24-bit
// address), an offset in the same blob (as 16 or 24 bits), or, while a
// function is made, one of its local routines by index.
enum class Ref : std::uint8_t { Func, Tail, Helper, Local16, Local24, Sub };

// One operand to patch after layout: `at` is its byte offset in the blob. `target` is a blob index
// for Func, Tail, Helper and Sub, or an offset within the blob for Local16 and Local24. Local16
// writes two bytes; every other kind writes three.
struct Fixup {
    std::size_t at = 0;
    Ref ref = Ref::Func;
    std::size_t target = 0;
};

// One emitted instruction: its offset, the widths it was emitted under and its length in bytes; it
// becomes a manifest entry.
struct Ins {
    std::size_t off = 0;
    Flags widths;
    std::uint8_t len = 0;
};

// A jump table: `site` is the offset of its JMP (tbl,X), `at` the offset of its first entry, and
// `count` the number of entries.
struct Table {
    std::size_t site = 0, at = 0, count = 0;
};

// A run of code placed as a whole in one bank.
struct Blob {
    std::vector<std::uint8_t> bytes;
    std::vector<Fixup> fixups;
    std::vector<Ins> ins;
    std::vector<Table> tables;
    std::size_t exit = 0;  // helpers: the offset of their indirect jump
    // Set only at layout. `used` marks tails and helpers that some function reaches; only those
    // are placed.
    std::uint32_t addr = 0;
    bool used = false;

    // Appends `other`, moving its offsets.
    void append(const Blob& other) {
        // Offsets in `other` shift by `base`. Local targets shift too, because they are offsets in
        // the same blob; index targets stay as they are.
        const std::size_t base = bytes.size();
        bytes.insert(bytes.end(), other.bytes.begin(), other.bytes.end());
        for (Fixup f : other.fixups) {
            f.at += base;
            if (f.ref == Ref::Local16 || f.ref == Ref::Local24) f.target += base;
            fixups.push_back(f);
        }
        for (Ins i : other.ins) {
            i.off += base;
            ins.push_back(i);
        }
    }
};

// Emits instructions into a blob, following the widths.
class Emit {
public:
    // `cur_` is the widths at the next emitted byte. Each op records it, so every width change
    // must go through set_widths, restore or returns_with.
    Emit(Blob& blob, Flags widths, Rng& rng) : b_(blob), cur_(widths), rng_(rng) {}

    Flags widths() const { return cur_; }
    std::size_t here() const { return b_.bytes.size(); }
    Blob& blob() { return b_; }

    void op(std::initializer_list<std::uint8_t> bytes) {
        // The offset is taken before the bytes are appended, so it is the start of this
        // instruction.
        b_.ins.push_back({here(), cur_, static_cast<std::uint8_t>(bytes.size())});
        b_.bytes.insert(b_.bytes.end(), bytes);
    }
    void ref(Ref r, std::size_t target, std::size_t at) { b_.fixups.push_back({at, r, target}); }

    // An 8-bit register takes a one-byte immediate, a 16-bit one takes two. For example, LDA #
    // with m set gives A9 xx.
    void imm(std::uint8_t opcode, bool eight) {
        if (eight)
            op({opcode, rng_.byte()});
        else
            op({opcode, rng_.byte(), rng_.byte()});
    }

    // An instruction that changes neither widths, stack nor control.
    void plain() {
        switch (rng_.below(16)) {
        case 0: imm(0xA9, cur_.m); break;                      // LDA #
        case 1: imm(0xA2, cur_.x); break;                      // LDX #
        case 2: imm(0xA0, cur_.x); break;                      // LDY #
        // The high byte stays below 0x20, so the address is always under $2000.
        case 3: op({0x8D, rng_.byte(), static_cast<std::uint8_t>(rng_.below(0x20))}); break;  // STA abs
        case 4: op({0x85, rng_.byte()}); break;                // STA dp
        case 5: op({0x1A}); break;                             // INC A
        case 6: op({0x18}); break;                             // CLC
        case 7: imm(0x69, cur_.m); break;                      // ADC #
        case 8: imm(0x29, cur_.m); break;                      // AND #
        case 9: imm(0xE0, cur_.x); break;                      // CPX #
        case 10: op({0xAA}); break;                            // TAX
        case 11: op({0xEA}); break;                            // NOP
        case 12: op({0xBD, rng_.byte(), static_cast<std::uint8_t>(rng_.below(0x20))}); break;  // LDA abs,X
        case 13: op({0xAF, rng_.byte(), rng_.byte(), 0x7E}); break;  // LDA long
        case 14: op({0x95, rng_.byte()}); break;               // STA dp,X
        default: imm(0x89, cur_.m); break;                     // BIT #
        }
    }
    void plains(std::uint32_t min, std::uint32_t max) {
        // The count is uniform in [min, max]. For example, plains(1, 3) emits one, two or three
        // instructions. This needs max >= min.
        for (std::uint32_t n = min + rng_.below(max - min + 1); n > 0; --n) plain();
    }

    void set_widths(Flags want) {
        // A set flag means 8-bit. REP clears the widths that must become 16-bit, and SEP sets
        // those that must become 8-bit. For example, going from {m 8, x 16} to {m 16, x 8} emits
        // C2 20 and then E2 10. Nothing is emitted when the widths already match.
        const std::uint8_t rep = static_cast<std::uint8_t>((cur_.m && !want.m ? 0x20 : 0) | (cur_.x && !want.x ? 0x10 : 0));
        const std::uint8_t sep = static_cast<std::uint8_t>((!cur_.m && want.m ? 0x20 : 0) | (!cur_.x && want.x ? 0x10 : 0));
        if (rep) {
            op({0xC2, rep});
            // Updated between the two ops, so the SEP's manifest entry shows the widths left by
            // the REP.
            cur_ = Flags{cur_.m && !(rep & 0x20), cur_.x && !(rep & 0x10)};
        }
        if (sep) op({0xE2, sep});
        cur_ = want;
    }

    // PLP restores what the matching PHP saved.
    void restore(Flags saved) {
        op({0x28});
        cur_ = saved;
    }
    // Emits nothing. It sets the widths to those a callee leaves on return.
    void returns_with(Flags w) { cur_ = w; }

private:
    Blob& b_;
    Flags cur_;
    Rng& rng_;
};

constexpr std::size_t TAILS = 64;
constexpr std::size_t HELPERS = 8;

// Every callee index is greater than its caller's, so generating from n-1 down to 0 fills exit[g]
// before any caller reads it.
struct Gen {
    Rng rng;
    std::size_t n;
    std::vector<Flags> entry, exit;     // of each function
    std::vector<std::vector<std::size_t>> callees;
    std::array<Flags, TAILS> tail_in{}, tail_out{};
    std::array<Flags, HELPERS> helper_in{}, helper_out{};
    std::vector<Blob> funcs, tails, helpers;

    void function(std::size_t f) {
        Blob& blob = funcs[f];
        Emit e(blob, entry[f], rng);
        std::vector<Blob> subs;
        std::vector<std::size_t> calls = callees[f];
        std::size_t next_call = 0;
        // With `saved`, a PHP/PLP pair around the call brings back the caller's widths. Without
        // it, the caller goes on with the callee's exit widths. The fixup points at the JSL's
        // operand, one byte in.
        auto call = [&](bool saved) {
            const std::size_t g = calls[next_call++];
            const Flags before = e.widths();
            if (saved) e.op({0x08});
            e.set_widths(entry[g]);
            e.ref(Ref::Func, g, e.here() + 1);
            e.op({0x22, 0, 0, 0});  // JSL
            e.returns_with(exit[g]);
            if (saved) e.restore(before);
        };
        // Runs 8 to 27 steps. When no callees remain, r from 62 to 79 falls through to the forward
        // branch.
        for (std::uint32_t k = 8 + rng.below(20); k > 0; --k) {
            const std::uint32_t r = rng.below(100);
            if (r < 40) {
                e.plain();
            } else if (r < 50) {
                // This gives 0x10 or 0x20, or 0x30 half the time. REP turns the chosen widths to
                // 16-bit, and SEP turns them to 8-bit.
                const std::uint8_t bits = static_cast<std::uint8_t>(0x10 << rng.below(2) | (rng.below(2) ? 0x30 : 0));
                const bool rep = rng.below(2);
                e.set_widths(rep ? Flags{e.widths().m && !(bits & 0x20), e.widths().x && !(bits & 0x10)}
                                 : Flags{e.widths().m || (bits & 0x20), e.widths().x || (bits & 0x10)});
            } else if (r < 57) {
                const Flags before = e.widths();
                e.op({0x08});  // PHP
                e.set_widths(rng.widths());
                e.plains(1, 3);
                e.restore(before);
            } else if (r < 62) {
                // The plains between them never touch the stack, so PLA pops what PHA pushed.
                e.op({0x48});  // PHA ... PLA
                e.plains(0, 2);
                e.op({0x68});
            } else if (r < 80 && next_call < calls.size()) {
                call(r >= 75);
            } else if (r < 87) {
                const std::size_t at = e.here();
                e.op({0xD0, 0});  // BNE over what follows
                e.plains(1, 4);
                // The displacement counts from the end of the two-byte BNE. At most four plains of
                // up to four bytes each keeps it below 128; five bytes of plains give 05.
                blob.bytes[at + 1] = static_cast<std::uint8_t>(e.here() - (at + 2));
            } else if (r < 93) {
                const std::size_t top = e.here();
                e.plains(1, 3);
                e.op({0xCA});  // DEX
                // The displacement is backward and counts from the end of the BNE. For example, 4
                // bytes of plains and the DEX put the BNE at top+5, so the offset is top-(top+7) =
                // -7, written as F9.
                e.op({0xD0, static_cast<std::uint8_t>(top - (e.here() + 2))});
            } else {
                // JSR to a routine of its own, placed after the function.
                subs.emplace_back();
                // The routine starts with the caller's widths, and the caller resumes with
                // whatever widths its RTS leaves.
                Emit s(subs.back(), e.widths(), rng);
                s.plains(1, 4);
                if (rng.below(2)) s.set_widths(rng.widths());
                s.op({0x60});
                // The Sub target is an index into `subs`; it becomes an offset once the routines
                // are appended below.
                e.ref(Ref::Sub, subs.size() - 1, e.here() + 1);
                e.op({0x20, 0, 0});
                e.returns_with(s.widths());
            }
        }
        while (next_call < calls.size()) call(false);

        // Roughly 55% end with RTL, 20% jump to a shared tail, 13% use a jump table and 12% call
        // an inline helper.
        const std::uint32_t r = rng.below(100);
        if (r < 55) {
            if (rng.below(2)) e.set_widths(rng.widths());
            e.op({0x6B});  // RTL
            exit[f] = e.widths();
        } else if (r < 75) {
            const std::size_t t = rng.below(TAILS);
            e.set_widths(tail_in[t]);
            e.ref(Ref::Tail, t, e.here() + 1);
            e.op({0x5C, 0, 0, 0});  // JML to a shared tail
            tails[t].used = true;
            // The tail's RTL returns to this function's caller, so the function's exit widths are
            // the tail's.
            exit[f] = tail_out[t];
        } else {
            // A jump table after JMP (tbl,X), or an inline table after a call
            // of an inline helper; the cases follow the table.
            const bool table = r < 88;
            const std::size_t count = 2 + rng.below(5);
            const Flags out = rng.widths();
            std::size_t site = 0;
            Flags case_widths = e.widths();
            if (table) {
                // Entries are two bytes, so the index in A is doubled before it moves to X.
                e.op({0x0A});  // ASL A
                e.op({0xAA});  // TAX
                site = e.here();
                // The table starts right after this three-byte JMP (abs,X), at here()+3.
                e.ref(Ref::Local16, e.here() + 3, e.here() + 1);
                e.op({0x7C, 0, 0});
            } else {
                const std::size_t h = rng.below(HELPERS);
                e.set_widths(helper_in[h]);
                e.ref(Ref::Helper, h, e.here() + 1);
                e.op({0x22, 0, 0, 0});
                helpers[h].used = true;
                // The cases run with the widths the helper has at its jump.
                case_widths = helper_out[h];
            }
            const std::size_t entry_size = table ? 2 : 3;
            const std::size_t at = e.here();
            // Zeroed space for the entries: two bytes each for a jump table (bank-relative), three
            // for an inline table. Each entry is patched to the start of its case.
            blob.bytes.resize(at + count * entry_size);
            if (table) blob.tables.push_back({site, at, count});
            for (std::size_t c = 0; c < count; ++c) {
                e.ref(table ? Ref::Local16 : Ref::Local24, e.here(), at + c * entry_size);
                Emit ce(blob, case_widths, rng);
                ce.plains(1, 3);
                ce.set_widths(out);
                // Each case ends with RTL under the same `out` widths, so `out` is the function's
                // single exit width.
                ce.op({0x6B});
            }
            exit[f] = out;
        }
        // The local routines, with their JSR operands made offsets.
        std::vector<std::size_t> sub_at;
        for (const Blob& s : subs) {
            sub_at.push_back(blob.bytes.size());
            blob.append(s);
        }
        // Rewritten only after the routines are appended, because their offsets are not known
        // before.
        for (Fixup& fx : blob.fixups)
            if (fx.ref == Ref::Sub) fx = {fx.at, Ref::Local16, sub_at[fx.target]};
    }
};

// LoROM mapping: the low seven bits of the bank times 0x8000, plus the low 15 bits of the offset.
// For example, 01:8123 goes to 0x8123.
void put(std::vector<std::uint8_t>& image, std::uint32_t addr, std::uint8_t b) {
    image[((addr >> 16) & 0x7F) * 0x8000 + (addr & 0x7FFF)] = b;
}

}  // namespace

SynthRom make_synth_rom(std::uint64_t seed, std::size_t banks) {
    // 260 functions per bank; 128 banks give 33280 functions.
    Gen g{Rng{seed}, banks * 260, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    const std::size_t n = g.n;
    g.entry.resize(n);
    g.exit.resize(n);
    g.callees.resize(n);
    g.funcs.resize(n);
    g.tails.resize(TAILS);
    g.helpers.resize(HELPERS);
    // Every function has a caller below it; some have more. Function 0 is
    // the reset handler.
    for (std::size_t f = 0; f < n; ++f) g.entry[f] = f == 0 ? Flags::RESET : g.rng.widths();
    // The caller is drawn from the 64 functions just below f and clamped at 0, so every caller
    // index is lower.
    for (std::size_t f = 1; f < n; ++f)
        g.callees[f - 1 - std::min<std::size_t>(f - 1, g.rng.below(64))].push_back(f);
    for (std::size_t f = 0; f + 1 < n; ++f)
        for (std::uint32_t k = g.rng.below(3); k > 0; --k)
            g.callees[f].push_back(f + 1 + g.rng.below(static_cast<std::uint32_t>(std::min<std::size_t>(3000, n - f - 1))));
    for (auto& c : g.callees) {
        // Called in a random order.
        for (std::size_t i = c.size(); i > 1; --i) std::swap(c[i - 1], c[g.rng.below(static_cast<std::uint32_t>(i))]);
    }
    for (std::size_t t = 0; t < TAILS; ++t) {
        g.tail_in[t] = g.rng.widths();
        Emit e(g.tails[t], g.tail_in[t], g.rng);
        e.plains(1, 4);
        e.set_widths(g.rng.widths());
        e.op({0x6B});
        g.tail_out[t] = e.widths();
    }
    for (std::size_t h = 0; h < HELPERS; ++h) {
        // Takes its return address, indexes the table and jumps: here only
        // the widths matter.
        g.helper_in[h] = g.rng.widths();
        Emit e(g.helpers[h], g.helper_in[h], g.rng);
        e.plains(1, 3);
        e.set_widths(g.rng.widths());
        // Taken before the JML, so it is the address of the indirect jump.
        g.helpers[h].exit = e.here();
        e.op({0xDC, 0x00, 0x00});  // JML [$0000]
        g.helper_out[h] = e.widths();
    }
    // Callees first, so that callers know how they return.
    for (std::size_t f = n; f-- > 0;) g.function(f);

    // Layout: function 0 at 00:8000, the shared code, then the rest; no blob
    // crosses a bank.
    std::vector<Blob*> order{&g.funcs[0]};
    for (Blob& b : g.tails)
        if (b.used) order.push_back(&b);
    for (Blob& b : g.helpers)
        if (b.used) order.push_back(&b);
    for (std::size_t f = 1; f < n; ++f) order.push_back(&g.funcs[f]);
    std::uint32_t bank = 0, off = 0x8000;
    for (Blob* b : order) {
        // Bank 0 stops at FFB0, which leaves the header at FFC0 and the reset vector free. A blob
        // that does not fit in the rest of its bank starts the next bank.
        const std::uint32_t end = bank == 0 ? 0xFFB0 : 0x10000;
        if (off + b->bytes.size() > end) {
            ++bank;
            off = 0x8000;
        }
        if (bank >= banks) {
            platform::write_stderr("the synthetic ROM does not fit its banks\n");
            std::abort();
        }
        b->addr = bank << 16 | off;
        off += static_cast<std::uint32_t>(b->bytes.size());
    }

    SynthRom out;
    out.functions = n;
    out.image.assign(banks * 0x8000, 0);
    auto addr_of = [&](const Blob& b, const Fixup& fx) -> std::uint32_t {
        switch (fx.ref) {
        case Ref::Func: return g.funcs[fx.target].addr;
        case Ref::Tail: return g.tails[fx.target].addr;
        case Ref::Helper: return g.helpers[fx.target].addr;
        // Both Local kinds are offsets added to the blob's own address.
        default: return b.addr + static_cast<std::uint32_t>(fx.target);
        }
    };
    std::string tables, helpers;
    for (const Blob* b : order) {
        std::vector<std::uint8_t> bytes = b->bytes;
        for (const Fixup& fx : b->fixups) {
            const std::uint32_t a = addr_of(*b, fx);
            bytes[fx.at] = static_cast<std::uint8_t>(a);
            bytes[fx.at + 1] = static_cast<std::uint8_t>(a >> 8);
            // Little-endian. Local16 writes only the low 16 bits, since JMP (abs,X), JSR and jump
            // table entries are bank-relative.
            if (fx.ref != Ref::Local16) bytes[fx.at + 2] = static_cast<std::uint8_t>(a >> 16);
        }
        for (std::size_t i = 0; i < bytes.size(); ++i) put(out.image, b->addr + static_cast<std::uint32_t>(i), bytes[i]);
        for (const Ins& i : b->ins) out.manifest.push_back({b->addr + static_cast<std::uint32_t>(i.off), i.widths, i.len});
        for (const Table& t : b->tables) {
            config::Table ct;
            ct.kind = config::TableKind::Indirect;
            ct.at = b->addr + static_cast<std::uint32_t>(t.at);
            ct.count = t.count;
            const std::uint32_t site = b->addr + static_cast<std::uint32_t>(t.site);
            // Keyed by the JMP's address, not the table's.
            out.cfg.tables[site] = ct;
            tables += fmt::format("\n[[table]]\nkind = \"indirect\"\nsite = \"{}\"\nat = \"{}\"\ncount = {}\n",
                                  disasm::fmt_addr(site), disasm::fmt_addr(*ct.at), t.count);
        }
    }
    for (const Blob& b : g.helpers) {
        if (!b.used) continue;
        const std::uint32_t exit = b.addr + static_cast<std::uint32_t>(b.exit);
        // Size 3 matches the three-byte entries written after each helper call.
        out.cfg.inline_helpers[b.addr] = config::InlineHelper{3, "", exit};
        out.cfg.helper_exits.insert(exit);
        helpers += fmt::format("\n[[inline_helper]]\naddr = \"{}\"\nsize = 3\nexit = \"{}\"\n", disasm::fmt_addr(b.addr),
                               disasm::fmt_addr(exit));
    }
    std::sort(out.manifest.begin(), out.manifest.end(), [](const Emitted& a, const Emitted& b) { return a.addr < b.addr; });

    // Header and reset vector.
    const std::string title = "SYNTHETIC BENCH      ";
    for (std::size_t i = 0; i < 21; ++i) put(out.image, 0x00FFC0 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(title[i]));
    put(out.image, 0x00FFD5, 0x20);
    // The reset vector, little-endian 8000, where function 0 was placed.
    put(out.image, 0x00FFFC, 0x00);
    put(out.image, 0x00FFFD, 0x80);

    const auto rom = Rom::from_bytes(out.image);
    out.profile = fmt::format("[game]\nid = \"synthetic\"\nname = \"Synthetic benchmark ROM, seed {}\"\ncrc32 = \"{:08X}\"\n{}{}",
                              seed, rom.ok() ? rom->crc32() : 0, tables, helpers);
    return out;
}

Result<SynthArgs> parse_synth_args(int argc, char** argv) {
    SynthArgs out;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // Checked before the name, so a trailing unknown flag is reported as needing a value.
        // strtoull gives 0 for text that is not a number, and the range check below rejects a bank
        // count of 0.
        if (i + 1 >= argc) return err(fmt::format("{} needs a value", a));
        if (a == "--seed")
            out.seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--banks")
            out.banks = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--write")
            out.write_dir = argv[++i];
        else
            return err(fmt::format("unknown argument {}", a));
    }
    if (out.banks < 1 || out.banks > 128) return err("--banks takes 1 to 128");
    return out;
}

}  // namespace ostrel::bench
