#include "codegen.hpp"

#include <fmt/format.h>

#include <initializer_list>

namespace ostrel::codegen {

namespace {

bool is_one_of(std::string_view m, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (m == n) return true;
    return false;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& ch : out)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return out;
}

std::uint32_t bank_of(std::uint32_t addr) { return addr & 0xFF0000; }

Err<std::string> no_translation(const Instr& ins) {
    return err(fmt::format("{}: {} has no translation", disasm::fmt_addr(ins.addr), ins.text()));
}

Err<std::string> unsupported_indirect(const Instr& ins) {
    return err(fmt::format("{}: unsupported indirect {} {}", disasm::fmt_addr(ins.addr), ins.mnemonic,
                           opcodes::mode_name(ins.mode)));
}

// The direct-page sum, 16 bits wide so that it wraps inside bank 0.
std::string dp(const Instr& ins, std::string_view extra) {
    return fmt::format("(uint16_t)(c->d + 0x{:02X}{})", ins.operand & 0xFF, extra);
}

std::string sr(const Instr& ins) { return fmt::format("(uint16_t)(c->s + 0x{:02X})", ins.operand & 0xFF); }

// The pushed return address: the call's last byte.
std::uint16_t return_addr(const Instr& ins) { return static_cast<std::uint16_t>(after(ins) - 1); }

// "uint16_t s0 = c->s;" and the pushes of a call, each indented.
Lines push_lines(const Instr& ins) {
    Lines out{"    uint16_t s0 = c->s;"};
    if (ins.mnemonic == "JSL") out.push_back(fmt::format("    rt_push8(c, 0x{:02X});", ins.addr >> 16 & 0xFF));
    out.push_back(fmt::format("    rt_push16(c, 0x{:04X});", return_addr(ins)));
    return out;
}

std::string return_check(const Instr& ins) {
    return fmt::format("if (c->s != s0 || c->ret != 0x{:04X}) return;", return_addr(ins));
}

void append(Lines& out, Lines more) {
    for (auto& l : more) out.push_back(std::move(l));
}

// ASL, LSR, ROL, ROR, INC, DEC, TSB, TRB on A or on memory.
Result<Lines> rmw_lines(const Instr& ins, bool m8) {
    const std::string op = lower(ins.mnemonic);
    if (ins.mode == Mode::Acc) {
        std::string call = fmt::format("rt_{}{}(c, {})", op, width(m8), reg("a", m8));
        if (m8) return Lines{set_a(call, true)};
        return Lines{fmt::format("c->a = {};", call)};
    }
    auto address = ea(ins);
    if (!address) return err(std::move(address).error());
    const Ea named{"ea", address->bank0};
    return Lines{
        "{",
        fmt::format("    uint32_t ea = {};", address->expr),
        fmt::format("    {} v = {};", ty(m8), read(named, m8)),
        fmt::format("    v = rt_{}{}(c, v);", op, width(m8)),
        fmt::format("    {}", write(named, m8, "v")),
        "}",
    };
}

// A store of `value` at the instruction's effective address.
Result<Lines> store_lines(const Instr& ins, bool w8, std::string_view value) {
    auto address = ea(ins);
    if (!address) return err(std::move(address).error());
    return Lines{write(*address, w8, value)};
}

}  // namespace

std::string_view width(bool w8) { return w8 ? "8" : "16"; }
std::string_view ty(bool w8) { return w8 ? "uint8_t" : "uint16_t"; }

std::string reg(std::string_view name, bool w8) {
    return w8 ? fmt::format("(uint8_t)c->{}", name) : fmt::format("c->{}", name);
}

std::string set_a(std::string_view value, bool m8) {
    return m8 ? fmt::format("c->a = (uint16_t)((c->a & 0xFF00) | {});", value) : fmt::format("c->a = {};", value);
}

Lines transfer(std::string_view dst, std::string_view src, bool w8) {
    if (w8 && dst == "a") return {set_a(fmt::format("(uint8_t)c->{}", src), true), "rt_nz8(c, (uint8_t)c->a);"};
    if (w8)
        return {fmt::format("c->{} = (uint8_t)c->{};", dst, src), fmt::format("rt_nz8(c, (uint8_t)c->{});", dst)};
    return {fmt::format("c->{} = c->{};", dst, src), fmt::format("rt_nz16(c, c->{});", dst)};
}

Result<Ea> ea(const Instr& ins) {
    const std::uint32_t o = ins.operand;
    switch (ins.mode) {
    case Mode::Dp:
        return Ea{dp(ins, ""), true};
    case Mode::DpX:
        return Ea{dp(ins, " + c->x"), true};
    case Mode::DpY:
        return Ea{dp(ins, " + c->y"), true};
    case Mode::Sr:
        return Ea{sr(ins), true};
    case Mode::DpInd:
        return Ea{fmt::format("({} | bus_read16_b0({}))", DB, dp(ins, "")), false};
    case Mode::DpIndX:
        return Ea{fmt::format("({} | bus_read16_b0({}))", DB, dp(ins, " + c->x")), false};
    case Mode::DpIndY:
        return Ea{fmt::format("((({} | bus_read16_b0({})) + c->y) & 0xFFFFFF)", DB, dp(ins, "")), false};
    case Mode::DpIndLong:
        return Ea{fmt::format("bus_read24_b0({})", dp(ins, "")), false};
    case Mode::DpIndLongY:
        return Ea{fmt::format("((bus_read24_b0({}) + c->y) & 0xFFFFFF)", dp(ins, "")), false};
    case Mode::SrIndY:
        return Ea{fmt::format("((({} | bus_read16_b0({})) + c->y) & 0xFFFFFF)", DB, sr(ins)), false};
    case Mode::Abs:
        return Ea{fmt::format("({} | 0x{:04X})", DB, o & 0xFFFF), false};
    case Mode::AbsX:
        return Ea{fmt::format("((({} | 0x{:04X}) + c->x) & 0xFFFFFF)", DB, o & 0xFFFF), false};
    case Mode::AbsY:
        return Ea{fmt::format("((({} | 0x{:04X}) + c->y) & 0xFFFFFF)", DB, o & 0xFFFF), false};
    case Mode::Long:
        return Ea{fmt::format("0x{:06X}", o & 0xFFFFFF), false};
    case Mode::LongX:
        return Ea{fmt::format("((0x{:06X} + c->x) & 0xFFFFFF)", o & 0xFFFFFF), false};
    default:
        return err(fmt::format("{}: addressing mode {} has no effective address", disasm::fmt_addr(ins.addr),
                               opcodes::mode_name(ins.mode)));
    }
}

std::string read(const Ea& ea, bool w8) {
    if (w8) return fmt::format("bus_read8({})", ea.expr);
    return fmt::format("{}({})", ea.bank0 ? "bus_read16_b0" : "bus_read16", ea.expr);
}

std::string write(const Ea& ea, bool w8, std::string_view value) {
    if (w8) return fmt::format("bus_write8({}, {});", ea.expr, value);
    return fmt::format("{}({}, {});", ea.bank0 ? "bus_write16_b0" : "bus_write16", ea.expr, value);
}

Result<std::string> operand_value(const Instr& ins, bool w8) {
    if (ins.mode == Mode::ImmM || ins.mode == Mode::ImmX) {
        const int digits = 2 * (ins.len - 1);
        return fmt::format("0x{:0{}X}", ins.operand, digits);
    }
    auto address = ea(ins);
    if (!address) return err(std::move(address).error());
    return read(*address, w8);
}

Result<Lines> instr_lines(const Instr& ins, Flags f, const std::vector<std::uint32_t>& targets) {
    const std::string_view m = ins.mnemonic;
    const bool m8 = f.m, x8 = f.x;
    const std::uint32_t o = ins.operand;

    if (is_one_of(m, {"ORA", "AND", "EOR", "ADC", "SBC", "LDA"})) {
        auto v = operand_value(ins, m8);
        if (!v) return err(std::move(v).error());
        return Lines{fmt::format("rt_{}{}(c, {});", lower(m), width(m8), *v)};
    }
    if (m == "BIT") {
        auto v = operand_value(ins, m8);
        if (!v) return err(std::move(v).error());
        return Lines{fmt::format("rt_bit{}{}(c, {});", ins.mode == Mode::ImmM ? "_imm" : "", width(m8), *v)};
    }
    if (is_one_of(m, {"CMP", "CPX", "CPY"})) {
        const bool w8 = m == "CMP" ? m8 : x8;
        const std::string_view r = m == "CMP" ? "a" : m == "CPX" ? "x" : "y";
        auto v = operand_value(ins, w8);
        if (!v) return err(std::move(v).error());
        return Lines{fmt::format("rt_cmp{}(c, {}, {});", width(w8), reg(r, w8), *v)};
    }
    if (m == "LDX" || m == "LDY") {
        auto v = operand_value(ins, x8);
        if (!v) return err(std::move(v).error());
        return Lines{fmt::format("rt_ld{}{}(c, {});", m == "LDX" ? "x" : "y", width(x8), *v)};
    }
    if (m == "STA") return store_lines(ins, m8, reg("a", m8));
    if (m == "STZ") return store_lines(ins, m8, "0");
    if (m == "STX") return store_lines(ins, x8, reg("x", x8));
    if (m == "STY") return store_lines(ins, x8, reg("y", x8));
    if (is_one_of(m, {"ASL", "LSR", "ROL", "ROR", "INC", "DEC", "TSB", "TRB"})) return rmw_lines(ins, m8);
    if (is_one_of(m, {"INX", "INY", "DEX", "DEY"})) {
        const std::string r = m == "INX" || m == "DEX" ? "x" : "y";
        const std::string_view sign = m[0] == 'I' ? "+" : "-";
        const std::string_view cast = ty(x8);
        return Lines{fmt::format("c->{0} = ({1})(c->{0} {2} 1);", r, cast, sign),
                     fmt::format("rt_nz{}(c, ({})c->{});", width(x8), cast, r)};
    }
    if (m == "TAX") return transfer("x", "a", x8);
    if (m == "TAY") return transfer("y", "a", x8);
    if (m == "TXY") return transfer("y", "x", x8);
    if (m == "TYX") return transfer("x", "y", x8);
    if (m == "TSX") return transfer("x", "s", x8);
    if (m == "TXA") return transfer("a", "x", m8);
    if (m == "TYA") return transfer("a", "y", m8);
    if (m == "TCD") return transfer("d", "a", false);
    if (m == "TDC") return transfer("a", "d", false);
    if (m == "TSC") return transfer("a", "s", false);
    // In emulation mode S stays in page 1.
    if (m == "TXS") return Lines{"c->s = c->e ? (uint16_t)(0x100 | (c->x & 0xFF)) : c->x;"};
    if (m == "TCS") return Lines{"c->s = c->e ? (uint16_t)(0x100 | (c->a & 0xFF)) : c->a;"};
    if (m == "XBA") return Lines{"c->a = (uint16_t)((c->a << 8) | (c->a >> 8));", "rt_nz8(c, (uint8_t)c->a);"};
    if (m == "XCE") return Lines{"rt_xce(c);"};
    if (m == "PHA") return Lines{fmt::format("rt_push{}(c, {});", width(m8), reg("a", m8))};
    if (m == "PHX" || m == "PHY")
        return Lines{fmt::format("rt_push{}(c, {});", width(x8), reg(m == "PHX" ? "x" : "y", x8))};
    if (m == "PLA") return Lines{fmt::format("rt_lda{0}(c, rt_pull{0}(c));", width(m8))};
    if (m == "PLX") return Lines{fmt::format("rt_ldx{0}(c, rt_pull{0}(c));", width(x8))};
    if (m == "PLY") return Lines{fmt::format("rt_ldy{0}(c, rt_pull{0}(c));", width(x8))};
    if (m == "PHP") return Lines{"rt_push8(c, rt_get_p(c));"};
    if (m == "PLP") return Lines{"rt_set_p(c, rt_pull8(c));"};
    if (m == "PHB") return Lines{"rt_push8(c, c->db);"};
    if (m == "PLB") return Lines{"c->db = rt_pull8(c);", "rt_nz8(c, c->db);"};
    if (m == "PHD") return Lines{"rt_push16(c, c->d);"};
    if (m == "PLD") return Lines{"c->d = rt_pull16(c);", "rt_nz16(c, c->d);"};
    if (m == "PHK") return Lines{fmt::format("rt_push8(c, 0x{:02X});", ins.addr >> 16 & 0xFF)};
    if (m == "PEA") return Lines{fmt::format("rt_push16(c, 0x{:04X});", o & 0xFFFF)};
    if (m == "PEI") return Lines{fmt::format("rt_push16(c, bus_read16_b0({}));", dp(ins, ""))};
    if (m == "PER") return Lines{fmt::format("rt_push16(c, 0x{:04X});", ins.rel_target() & 0xFFFF)};
    if (m == "CLC") return Lines{"c->c = 0;"};
    if (m == "SEC") return Lines{"c->c = 1;"};
    if (m == "CLI") return Lines{"c->irq = 0;"};
    if (m == "SEI") return Lines{"c->irq = 1;"};
    if (m == "CLD") return Lines{"c->dec = 0;"};
    if (m == "SED") return Lines{"c->dec = 1;"};
    if (m == "CLV") return Lines{"c->v = 0;"};
    if (m == "REP") return Lines{fmt::format("rt_rep(c, 0x{:02X});", o & 0xFF)};
    if (m == "SEP") return Lines{fmt::format("rt_sep(c, 0x{:02X});", o & 0xFF)};
    if (m == "NOP") return Lines{};
    if (m == "MVN" || m == "MVP")
        return Lines{fmt::format("rt_block_move(c, 0x{:02X}, 0x{:02X}, {});", o & 0xFF, o >> 8 & 0xFF,
                                 m == "MVN" ? "1" : "-1")};
    if (m == "JSR" || m == "JSL") return call_lines(ins, targets);
    if (m == "BRK" || m == "COP" || m == "STP") return Lines{fmt::format("rt_{}(c);", lower(m)), "return;"};
    if (m == "WAI" || m == "WDM") return Lines{fmt::format("rt_{}(c);", lower(m))};
    return no_translation(ins);
}

std::string func_name(std::uint32_t entry) { return fmt::format("f_{:02X}_{:04X}", entry >> 16, entry & 0xFFFF); }

std::uint16_t after(const Instr& ins) { return static_cast<std::uint16_t>((ins.addr + ins.len) & 0xFFFF); }

Result<Lines> call_lines(const Instr& ins, const std::vector<std::uint32_t>& targets) {
    const Flow flow = ins.flow();
    if (flow.kind == FlowKind::Call) {
        Lines out{"{"};
        append(out, push_lines(ins));
        out.push_back(fmt::format("    {}(c);", func_name(flow.target)));
        out.push_back("    " + return_check(ins));
        out.push_back("}");
        return out;
    }
    if (flow.kind != FlowKind::IndirectCall) return no_translation(ins);
    // The pointer is read before anything is pushed.
    auto target = indirect_target(ins);
    if (!target) return err(std::move(target).error());
    Lines out{"{", fmt::format("    uint32_t t = {};", *target)};
    append(out, push_lines(ins));
    out.push_back("    switch (t) {");
    for (std::uint32_t t : targets) out.push_back(fmt::format("    case 0x{:06X}: {}(c); break;", t, func_name(t)));
    out.push_back(fmt::format("    default: rt_unresolved(c, 0x{:06X}, t); break;", ins.addr));
    out.push_back("    }");
    out.push_back("    " + return_check(ins));
    out.push_back("}");
    return out;
}

Result<std::string> indirect_target(const Instr& ins) {
    const std::uint32_t bank = bank_of(ins.addr), o = ins.operand & 0xFFFF;
    const std::string_view m = ins.mnemonic;
    if (m == "JMP" && ins.mode == Mode::AbsInd) return fmt::format("(0x{:06X} | bus_read16_b0(0x{:04X}))", bank, o);
    if ((m == "JMP" || m == "JSR") && ins.mode == Mode::AbsIndX)
        return fmt::format("(0x{0:06X} | bus_read16(0x{0:06X} | (uint16_t)(0x{1:04X} + c->x)))", bank, o);
    if (m == "JML" && ins.mode == Mode::AbsIndLong) return fmt::format("bus_read24_b0(0x{:04X})", o);
    return unsupported_indirect(ins);
}

Result<Lines> return_lines(const Instr& ins) {
    if (ins.mnemonic == "RTS") return Lines{"c->ret = rt_pull16(c);", "return;"};
    if (ins.mnemonic == "RTL") return Lines{"c->ret = rt_pull16(c);", "(void)rt_pull8(c);", "return;"};
    if (ins.mnemonic == "RTI") return Lines{"rt_rti(c);", "return;"};
    return no_translation(ins);
}

Result<Lines> table_return_lines(const Instr& ins, const std::vector<Case>& cases) {
    // An RTI pulls the status first: no address table can stand there.
    if (ins.mnemonic != "RTS" && ins.mnemonic != "RTL") return unsupported_indirect(ins);
    Lines out{"{", "    uint16_t p = rt_pull16(c);"};
    if (ins.mnemonic == "RTL") {
        // The pulled bank byte is where an RTL goes.
        out.push_back("    uint8_t b = rt_pull8(c);");
        out.push_back("    uint32_t t = (uint32_t)b << 16 | (uint16_t)(p + 1);");
    } else {
        out.push_back(fmt::format("    uint32_t t = 0x{:06X} | (uint16_t)(p + 1);", bank_of(ins.addr)));
    }
    out.push_back("    switch (t) {");
    for (const Case& c : cases) out.push_back(fmt::format("    case 0x{:06X}: {}", c.target, c.jump));
    // Outside the table it is a plain return.
    out.push_back("    default: c->ret = p; return;");
    out.push_back("    }");
    out.push_back("}");
    return out;
}

Result<Lines> indirect_jump_lines(const Instr& ins, const std::vector<Case>& cases) {
    if (ins.flow().kind != FlowKind::IndirectJump) return unsupported_indirect(ins);
    auto target = indirect_target(ins);
    if (!target) return err(std::move(target).error());
    Lines out{"{", fmt::format("    uint32_t t = {};", *target), "    switch (t) {"};
    for (const Case& c : cases) out.push_back(fmt::format("    case 0x{:06X}: {}", c.target, c.jump));
    out.push_back(fmt::format("    default: rt_unresolved(c, 0x{:06X}, t); return;", ins.addr));
    out.push_back("    }");
    out.push_back("}");
    return out;
}

}  // namespace ostrel::codegen
