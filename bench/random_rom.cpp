/*
 * Makes a random game from a seed for the robustness check: a ROM image of one or more 0x8000-byte
 * banks and a profile text. The Maker cuts every bank into function slots. make() then either
 * fills the whole image with random bytes or writes one random function into each slot, tracking
 * the M and X widths that its own REP and SEP give so immediates get their length. The vectors are
 * written next and the profile last, so the profile can name the jump tables the functions
 * recorded.
 */
#include "random_rom.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include <fmt/format.h>

#include "disasm.hpp"
#include "opcodes.hpp"
#include "rng.hpp"

namespace ostrel::bench {

namespace {

// True for the three-letter pushes and pulls starting PH or PL, and for PEA, PEI and PER.
bool is_stack_op(std::string_view m) {
    return m.size() == 3 && m[0] == 'P' && (m[1] == 'H' || m[1] == 'L' || m == "PEA" || m == "PEI" || m == "PER");
}

// The start of the interrupt vectors at the end of bank 00.
constexpr std::size_t VECTORS = 0x7FE0;

class Maker {
public:
    Maker(std::uint64_t seed) : rng_{seed} {
        // One bank when the first draw hits, otherwise 2 + below(3) banks; the image starts all
        // zero, so unwritten bytes stay zero.
        banks_ = rng_.chance(60) ? 1 : 2 + rng_.below(3);
        image_.assign(banks_ * 0x8000, 0);
        // Function slots: equal pieces of every bank, bank 00 keeping its
        // vectors clear.
        for (std::size_t b = 0; b < banks_; ++b) {
            // Slot i of n covers offsets i*end/n up to (i+1)*end/n, so slots touch without gaps:
            // bank 00 with n = 4 gives slots of 0x1FF8 bytes ending at 0x7FE0, the first being
            // 00:8000.
            const std::size_t n = 4 + rng_.below(40);
            const std::size_t end = b == 0 ? VECTORS : 0x8000;
            for (std::size_t i = 0; i < n; ++i) slots_.push_back({b, i * end / n, (i + 1) * end / n});
        }
    }

    RandomRom make() {
        // When the image is pure noise no function runs, so no tables are recorded; the vectors
        // are still written over it.
        if (rng_.chance(8)) {
            for (auto& byte : image_) byte = rng_.byte();
        } else {
            for (std::size_t i = 0; i < slots_.size(); ++i) function(i);
        }
        vectors();
        RandomRom out;
        out.image = std::move(image_);
        out.profile = profile();
        return out;
    }

private:
    struct Slot {
        std::size_t bank, begin, end;
    };

    // Offset off in bank b lies at b:8000 + off and at image index b*0x8000 + off: bank 1, offset
    // 0x10 gives 01:8010.
    std::uint32_t addr_of(std::size_t bank, std::size_t off) const {
        return static_cast<std::uint32_t>(bank << 16 | (0x8000 + off));
    }
    std::uint32_t slot_addr(std::size_t i) const { return addr_of(slots_[i].bank, slots_[i].begin); }
    std::size_t random_slot() { return rng_.below(static_cast<std::uint32_t>(slots_.size())); }
    // A function of the same bank, for the 16-bit calls and jumps.
    std::size_t local_slot(std::size_t bank) {
        // Up to eight draws for a slot of the bank, then the current slot, so a 16-bit JSR, JMP or
        // table entry from a function stays in its bank.
        for (int tries = 0; tries < 8; ++tries) {
            std::size_t i = random_slot();
            if (slots_[i].bank == bank) return i;
        }
        return cur_;
    }

    // Keeps eight spare bytes beyond n inside the slot, room for the closing instruction written
    // after the loop stops.
    bool room(std::size_t n) const { return pos_ + n + 8 <= slots_[cur_].end; }
    void put(std::uint8_t b) { image_[slots_[cur_].bank * 0x8000 + pos_++] = b; }
    void put16(std::uint32_t v) {
        put(static_cast<std::uint8_t>(v));
        put(static_cast<std::uint8_t>(v >> 8));
    }
    void put24(std::uint32_t v) {
        put16(v);
        put(static_cast<std::uint8_t>(v >> 16));
    }
    std::uint32_t here() const { return addr_of(slots_[cur_].bank, pos_); }

    // A data address: WRAM, the hardware registers, ROM, or anything.
    std::uint32_t data16() {
        // Two draws in six give 0x0000-0x1FFF, one 0x2100-0x2143, one 0x4200-0x421F or
        // 0x4300-0x437F, one 0x8000-0xFFFF, one any 16 bits.
        switch (rng_.below(6)) {
        case 0:
        case 1: return rng_.below(0x2000);
        case 2: return 0x2100 + rng_.below(0x44);
        case 3: return rng_.chance(50) ? 0x4200 + rng_.below(0x20) : 0x4300 + rng_.below(0x80);
        case 4: return 0x8000 + rng_.below(0x8000);
        default: return static_cast<std::uint32_t>(rng_.next() & 0xFFFF);
        }
    }
    std::uint32_t data24() {
        static constexpr std::array<std::uint32_t, 6> BANKS{0x00, 0x7E, 0x7F, 0x80, 0x01, 0x70};
        return BANKS[rng_.below(BANKS.size())] << 16 | data16();
    }

    // One instruction of any kind but control, with its operand.
    void plain() {
        for (;;) {
            // Draws opcodes until one fits; the probe at address 0 only asks the flow kind, and
            // anything but falling through is refused except a rare stop.
            const std::uint8_t op = rng_.byte();
            const opcodes::Opcode& row = opcodes::OPCODES[op];
            const Instr probe{0, op, row.mnemonic, row.mode, 1, 0};
            const FlowKind k = probe.flow().kind;
            if (k != FlowKind::Next && !(k == FlowKind::Stop && rng_.chance(3))) continue;
            if (row.mnemonic == "XCE" && !rng_.chance(10)) continue;
            // Unbalanced pushes in loops make discovery walk every stack they
            // build (up to its limit of path states): kept rare, so that most
            // games get as far as the C.
            if (is_stack_op(row.mnemonic) && !rng_.chance(10))
                continue;
            if (row.mnemonic == "TCS" || row.mnemonic == "TXS") {
                if (!rng_.chance(5)) continue;
            }
            put(op);
            switch (row.mode) {
            case Mode::ImmM:
                if (row.mnemonic == "REP" || row.mnemonic == "SEP") break;
                if (m8_) put(rng_.byte());
                else put16(static_cast<std::uint32_t>(rng_.next()));
                break;
            case Mode::ImmX:
                if (x8_) put(rng_.byte());
                else put16(static_cast<std::uint32_t>(rng_.next()));
                break;
            case Mode::Abs:
            case Mode::AbsX:
            case Mode::AbsY: put16(data16()); break;
            case Mode::Long:
            case Mode::LongX: put24(data24()); break;
            case Mode::Block:
                put(static_cast<std::uint8_t>(data24() >> 16));
                put(static_cast<std::uint8_t>(data24() >> 16));
                break;
            default:
                for (std::size_t n = opcodes::operand_len(row.mode, Flags{m8_, x8_}); n > 0; --n) put(rng_.byte());
            }
            // Draws 0x10, 0x20 or 0x40 85% of the time and any byte otherwise, writing 0x40 as
            // 0x30; the drawn bits 0x20 and 0x10 set the tracked M and X widths, SEP to 8-bit and
            // REP to 16-bit.
            if (row.mnemonic == "REP" || row.mnemonic == "SEP") {
                // Mostly the width bits, now and then any.
                const std::uint8_t bits = rng_.chance(85) ? static_cast<std::uint8_t>(0x10 << rng_.below(3)) : rng_.byte();
                put(bits == 0x40 ? 0x30 : bits);
                const bool set = row.mnemonic == "SEP";
                if (bits & 0x20) m8_ = set;
                if (bits & 0x10) x8_ = set;
            }
            return;
        }
    }

    void end_function() {
        // Six draws in ten end with RTS; BRA back lands 2 to 21 bytes behind its own end.
        switch (rng_.below(10)) {
        case 0: put(0x6B); break;  // RTL
        case 1: put(0x40); break;  // RTI
        case 2: put(0x80), put(static_cast<std::uint8_t>(-2 - rng_.below(20))); break;  // BRA back
        case 3: put(0x5C), put24(slot_addr(random_slot())); break;                     // JML
        default: put(0x60); break;  // RTS
        }
    }

    // Control: branches near by, calls and jumps to functions, tables.
    void control() {
        // Of a hundred draws: 30 branch -40 to +39, 25 JSR and 5 JMP in the bank, 15 JSL anywhere,
        // 7 PHP/PLP around up to three plain instructions, 5 WAI; a table without 32 bytes of room
        // falls to JMP (a).
        const std::uint32_t dice = rng_.below(100);
        if (dice < 30) {
            static constexpr std::array<std::uint8_t, 9> BRANCHES{0x10, 0x30, 0x50, 0x70, 0x80,
                                                                  0x90, 0xB0, 0xD0, 0xF0};
            put(BRANCHES[rng_.below(BRANCHES.size())]);
            put(static_cast<std::uint8_t>(static_cast<int>(rng_.below(80)) - 40));
        } else if (dice < 55) {
            put(0x20), put16(slot_addr(local_slot(slots_[cur_].bank)));  // JSR
        } else if (dice < 70) {
            put(0x22), put24(slot_addr(random_slot()));  // JSL
        } else if (dice < 75) {
            put(0x4C), put16(slot_addr(local_slot(slots_[cur_].bank)));  // JMP
        } else if (dice < 82) {
            put(0x08);  // PHP ... PLP
            for (std::uint32_t n = rng_.below(4); n > 0 && room(8); --n) plain();
            put(0x28);
        } else if (dice < 87) {
            put(0xCB);  // WAI
        } else if (dice < 93 && room(32)) {
            // JMP (a,X) or JSR (a,X) over a table right after it.
            const bool call = rng_.chance(40);
            const std::uint32_t site = here();
            // The table starts after the three-byte jump and the two-byte BRA: site 00:8100 with 3
            // entries puts it at 00:8105-00:810A, and the BRA over 6 bytes resumes at 00:810B.
            const std::uint32_t table = site + 3 + 2;
            put(call ? 0xFC : 0x7C), put16(table & 0xFFFF);
            const std::uint32_t count = 1 + rng_.below(6);
            put(0x80), put(static_cast<std::uint8_t>(count * 2));  // BRA over the table
            for (std::uint32_t i = 0; i < count; ++i) put16(slot_addr(local_slot(slots_[cur_].bank)) & 0xFFFF);
            tables_.push_back({site, table, count});
        } else if (dice < 96) {
            put(0x6C), put16(data16());  // JMP (a) with no table
        } else {
            // RTS returns to the pulled address plus one, so pushing the slot's address minus one
            // lands it on the slot.
            put(0xF4), put16(slot_addr(random_slot()) - 1);  // PEA ... RTS: a pushed address
            put(0x60);
        }
    }

    // The widths start fresh per function, each 8-bit by a 70% draw; after the reset prologue both
    // are taken as 8-bit.
    void function(std::size_t i) {
        cur_ = i;
        pos_ = slots_[i].begin;
        m8_ = rng_.chance(70);
        x8_ = rng_.chance(70);
        if (i == 0) {
            // The reset: native mode, NMI on, then a main loop of calls.
            for (std::uint8_t b : {0x78, 0x18, 0xFB, 0xA9, 0x81, 0x8D, 0x00, 0x42}) put(b);
            m8_ = x8_ = true;
        }
        const std::size_t n = 4 + rng_.below(120);
        const std::size_t loop = pos_;
        for (std::size_t k = 0; k < n && room(40); ++k) {
            if (rng_.chance(25)) control();
            else plain();
        }
        // The reset's body, if shorter than 0x70 bytes, loops back with WAI and a backward BRA
        // within a branch's reach; otherwise it ends like any other function.
        if (i == 0 && pos_ - loop < 0x70) {
            put(0xCB), put(0x80), put(static_cast<std::uint8_t>(-static_cast<int>(pos_ - loop) - 2));
        } else {
            end_function();
        }
        // The rest of the slot: zeros (BRK), or random bytes.
        if (rng_.chance(20))
            while (pos_ < slots_[i].end) put(rng_.byte());
    }

    void vectors() {
        auto vec = [&](std::size_t at, std::uint32_t addr) {
            image_[at] = static_cast<std::uint8_t>(addr);
            image_[at + 1] = static_cast<std::uint8_t>(addr >> 8);
        };
        // Handlers in bank 00; now and then a vector to anywhere.
        auto handler = [&] {
            // One handler in twenty points at any 16-bit address; the rest point at a slot chosen
            // by local_slot(0).
            if (rng_.chance(5)) return static_cast<std::uint32_t>(rng_.next() & 0xFFFF);
            return slot_addr(local_slot(0)) & 0xFFFF;
        };
        vec(VECTORS + 0x04, handler());  // native COP
        vec(VECTORS + 0x06, handler());  // native BRK
        vec(VECTORS + 0x0A, handler());  // native NMI
        vec(VECTORS + 0x0E, handler());  // native IRQ
        vec(VECTORS + 0x1A, handler());  // emulation NMI
        // The reset nearly always points at 0x8000, the start of slot 0 where the reset function
        // is written.
        vec(VECTORS + 0x1C, rng_.chance(97) ? 0x8000 : handler());  // reset
        vec(VECTORS + 0x1E, handler());  // emulation IRQ
    }

    std::string addr_text(std::uint32_t a) { return fmt::format("{:02X}:{:04X}", a >> 16, a & 0xFFFF); }
    std::string width_keys() {
        std::string s;
        if (rng_.chance(50)) s += fmt::format("m = {}\n", rng_.chance(50) ? 8 : 16);
        if (rng_.chance(50)) s += fmt::format("x = {}\n", rng_.chance(50) ? 8 : 16);
        return s;
    }

    // 40% of games get an empty profile; otherwise every section is added by its own draw.
    std::string profile() {
        if (rng_.chance(40)) return "";
        std::string p;
        if (rng_.chance(40)) {
            p += "[[entry]]\naddr = \"00:8000\"\n";
            for (std::uint32_t n = rng_.below(6); n > 0; --n)
                p += fmt::format("[[entry]]\naddr = \"{}\"\n{}", addr_text(slot_addr(random_slot())), width_keys());
        }
        // Each recorded table is listed 70% of the time, with its emitted count or one more.
        for (const auto& t : tables_)
            if (rng_.chance(70))
                p += fmt::format("[[table]]\nkind = \"indirect\"\nsite = \"{}\"\nat = \"{}\"\ncount = {}\n",
                                 addr_text(t.site), addr_text(t.at), t.count + rng_.below(2));
        auto some = [&](std::string_view section, std::uint32_t max) {
            for (std::uint32_t n = rng_.below(max); n > 0; --n)
                p += fmt::format("[[{}]]\naddr = \"{}\"\n", section, addr_text(slot_addr(random_slot())));
        };
        some("no_return", 3);
        if (rng_.chance(30)) some("not_code", 3);
        for (std::uint32_t n = rng_.below(3); n > 0; --n)
            p += fmt::format("[[assume]]\naddr = \"{}\"\n{}", addr_text(slot_addr(random_slot())), width_keys());
        if (rng_.chance(30))
            p += "[[option]]\nkey = \"language\"\nlabel = \"Language\"\nnames = [\"en\", \"es\"]\ndefault = \"en\"\n";
        if (rng_.chance(20)) p += fmt::format("[audio]\nsfx_voice_mask = {}\n", rng_.below(0x10000));
        return p;
    }

    struct Table {
        std::uint32_t site, at, count;
    };

    Rng rng_;
    std::size_t banks_ = 1;
    std::vector<std::uint8_t> image_;
    std::vector<Slot> slots_;
    std::vector<Table> tables_;
    // cur_ is the slot being written, pos_ the next byte's offset within its bank, and m8_ and x8_
    // the widths the emitted code is taken to have there.
    std::size_t cur_ = 0, pos_ = 0;
    bool m8_ = true, x8_ = true;
};

}  // namespace

RandomRom make_random_rom(std::uint64_t seed) { return Maker(seed).make(); }

}  // namespace ostrel::bench
