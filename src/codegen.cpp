#include "codegen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <initializer_list>

#include "common/console.hpp"
#include "common/text.hpp"

namespace ostrel::codegen {

namespace {

bool is_one_of(std::string_view m, std::initializer_list<std::string_view> names) {
    for (std::string_view n : names)
        if (m == n) return true;
    return false;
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
    const std::string op = ascii_lower(ins.mnemonic);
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
        return Lines{fmt::format("rt_{}{}(c, {});", ascii_lower(m), width(m8), *v)};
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
    if (m == "BRK" || m == "COP" || m == "STP") return Lines{fmt::format("rt_{}(c);", ascii_lower(m)), "return;"};
    if (m == "WAI" || m == "WDM") return Lines{fmt::format("rt_{}(c);", ascii_lower(m))};
    return no_translation(ins);
}

std::string func_name(std::uint32_t entry) { return fmt::format("f_{:02X}_{:04X}", entry >> 16, entry & 0xFFFF); }

std::string call(std::string_view name) { return fmt::format("rt_call(c, {});", name); }

std::string tail_jump(std::string_view name) { return fmt::format("RT_JUMP(c, {});", name); }

std::uint16_t after(const Instr& ins) { return static_cast<std::uint16_t>((ins.addr + ins.len) & 0xFFFF); }

Result<Lines> call_lines(const Instr& ins, const std::vector<std::uint32_t>& targets) {
    const Flow flow = ins.flow();
    if (flow.kind == FlowKind::Call) {
        Lines out{"{"};
        append(out, push_lines(ins));
        out.push_back("    " + call(func_name(flow.target)));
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
    for (std::uint32_t t : targets) out.push_back(fmt::format("    case 0x{:06X}: {} break;", t, call(func_name(t))));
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

std::string label(std::uint32_t addr) { return fmt::format("L_{:02X}_{:04X}", addr >> 16, addr & 0xFFFF); }

std::string_view branch_condition(std::string_view mnemonic) {
    if (mnemonic == "BPL") return "!c->n";
    if (mnemonic == "BMI") return "c->n";
    if (mnemonic == "BVC") return "!c->v";
    if (mnemonic == "BVS") return "c->v";
    if (mnemonic == "BCC") return "!c->c";
    if (mnemonic == "BCS") return "c->c";
    if (mnemonic == "BNE") return "!c->z";
    if (mnemonic == "BEQ") return "c->z";
    return "";
}

// ---- the whole ROM ----

Cause classify(std::string_view message) {
    auto has = [&](std::string_view part) { return message.find(part) != std::string_view::npos; };
    if (has("different register widths")) return Cause::Widths;
    if (has("has no translation") || has("has no effective address")) return Cause::NoTranslation;
    if (has("which is not code")) return Cause::NotCode;
    if (has("unsupported indirect")) return Cause::Indirect;
    return Cause::Other;
}

std::string_view describe(Cause cause) {
    switch (cause) {
    case Cause::Widths: return "register widths in conflict";
    case Cause::NoTranslation: return "no translation";
    case Cause::NotCode: return "jump to non-code";
    case Cause::Indirect: return "unsupported indirect form";
    case Cause::Other: break;
    }
    return "other";
}

std::string c_string(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '\\' || ch == '"' || ch == '?') out += '\\';
        out += ch;
    }
    out += '"';
    return out;
}

}  // namespace ostrel::codegen

namespace ostrel {

using codegen::Lines;

namespace {

// What the width messages have in common; a function whose copies break on
// it fails with the width check's own message.
constexpr std::string_view WIDTHS = "different register widths";

std::string widths_text(Flags f) { return fmt::format("M={} X={}", f.m ? 8 : 16, f.x ? 8 : 16); }

// A widths pair as the C of rt_check_flags and the entry dispatch: 1 for
// 8-bit, 0 for 16-bit.
int bit(bool w8) { return w8 ? 1 : 0; }

bool same(const Result<Lines>& a, const Result<Lines>& b) {
    if (a.ok() != b.ok()) return false;
    return a.ok() ? *a == *b : a.error() == b.error();
}

}  // namespace

std::string Variants::label(std::uint32_t start, Flags f) const {
    std::string l = codegen::label(start);
    if (multi.count(start)) l += fmt::format("_m{}x{}", f.m ? 8 : 16, f.x ? 8 : 16);
    return l;
}

Emitter::Emitter(const Discovery& d, const Graph& g) : d_(&d), g_(&g) {}

Result<Emitter> Emitter::with_hooks(const std::vector<config::Hook>& hooks) && {
    for (const config::Hook& h : hooks) {
        if (h.kind == config::HookKind::Guard) {
            if (!d_->instrs.contains(h.addr))
                return err(fmt::format("hook `{}`: {} is not an instruction of the code", h.call,
                                       disasm::fmt_addr(h.addr)));
            guards_.insert_or_assign(h.addr, h);
        } else {
            if (!g_->functions.contains(h.addr))
                return err(fmt::format("hook `{}`: {} is not the entry of a function", h.call, disasm::fmt_addr(h.addr)));
            hooks_[h.addr].push_back(h);
        }
    }
    // A guard returns int and the other kinds void: one C function cannot be both.
    std::set<std::string> guard_calls;
    for (const auto& [addr, g] : guards_) guard_calls.insert(g.call);
    for (const auto& [entry, list] : hooks_)
        for (const config::Hook& h : list)
            if (guard_calls.count(h.call))
                return err(fmt::format(
                    "hook `{}` is used as a guard (it returns int) and as another kind (it returns void)", h.call));
    return std::move(*this);
}

Emitter Emitter::with_options(std::vector<config::GameOption> options) && {
    options_ = std::move(options);
    return std::move(*this);
}

Result<Emitter> Emitter::with_resume(std::optional<std::uint32_t> addr) && {
    if (addr && !g_->blocks.contains(*addr))
        return err(fmt::format("[resume]: {} is not the start of a block", disasm::fmt_addr(*addr)));
    resume_ = addr;
    return std::move(*this);
}

Emitter Emitter::with_audio_sfx_mask(std::optional<std::uint16_t> addr) && {
    audio_sfx_mask_ = addr;
    return std::move(*this);
}

std::set<std::string> Emitter::hook_calls() const {
    std::set<std::string> out;
    for (const auto& [entry, list] : hooks_)
        for (const config::Hook& h : list) out.insert(fmt::format("void {}(Cpu *c);", h.call));
    for (const auto& [addr, g] : guards_) out.insert(fmt::format("int {}(Cpu *c);", g.call));
    return out;
}

Result<FunctionText> Emitter::function(std::uint32_t entry) const {
    if (!g_->functions.contains(entry))
        return err(fmt::format("{} is not the entry of a function", disasm::fmt_addr(entry)));
    const auto hooked = hooks_.find(entry);
    if (hooked == hooks_.end()) return plain_function(entry);
    const std::vector<config::Hook>& list = hooked->second;
    const std::string name = codegen::func_name(entry);
    const config::Hook* replace = nullptr;
    bool after = false;
    for (const config::Hook& h : list) {
        if (h.kind == config::HookKind::Replace && !replace) replace = &h;
        if (h.kind == config::HookKind::After) after = true;
    }

    FunctionText out;
    if (!replace) {
        // A replaced body is never translated, so it can never fail.
        auto body = plain_function(entry);
        if (!body) return err(std::move(body).error());
        const std::string header = fmt::format("void {}(Cpu *c) {{\n", name);
        if (body->text.compare(0, header.size(), header) != 0) {
            system_console().err("a function starts with its header\n");
            std::abort();
        }
        out.text = fmt::format("static void {}_body(Cpu *c) {{\n", name) + body->text.substr(header.size()) + "\n";
        out.refs = std::move(body->refs);
    }
    out.text += fmt::format("void {}(Cpu *c) {{\n", name);
    for (const config::Hook& h : list)
        if (h.kind == config::HookKind::Before) out.text += fmt::format("    {}(c);\n", h.call);
    if (replace) {
        out.text += fmt::format("    {}(c);\n", replace->call);
        out.text += "    c->ret = rt_pull16(c);\n";
        if (replace->ret == config::HookReturn::Rtl) out.text += "    (void)rt_pull8(c);\n";
    } else if (after) {
        // The after hooks run once the body and whatever it jumped into
        // have returned.
        out.text += "    " + codegen::call(name + "_body") + "\n";
    } else {
        // Nothing follows the body, so it runs in the wrapper's place: a
        // jump loop through a hooked function keeps a constant stack.
        out.text += "    " + codegen::tail_jump(name + "_body") + "\n";
    }
    for (const config::Hook& h : list)
        if (h.kind == config::HookKind::After) out.text += fmt::format("    {}(c);\n", h.call);
    out.text += "}\n";
    return out;
}

Result<FunctionText> Emitter::plain_function(std::uint32_t entry) const {
    const std::set<std::uint32_t> blocks = reachable_blocks(entry);
    auto checked = check_widths(blocks);
    if (checked) return function_text(entry, blocks, std::nullopt);
    std::string message = std::move(checked).error();
    auto copies = variants(entry, blocks);
    if (!copies) return err(std::move(message));
    auto text = function_text(entry, blocks, *copies);
    if (!text && text.error().find(WIDTHS) != std::string::npos) return err(std::move(message));
    return text;
}

std::set<std::uint32_t> Emitter::reachable_blocks(std::uint32_t entry) const {
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> stack{entry};
    while (!stack.empty()) {
        const std::uint32_t at = stack.back();
        stack.pop_back();
        if (!seen.insert(at).second) continue;
        for (const auto& [to, kind] : g_->blocks.at(at).succs)
            // Another function is entered by a tail jump, never as a block.
            if (to == entry || !g_->functions.contains(to)) stack.push_back(to);
    }
    return seen;
}

bool Emitter::depends_on_widths(std::uint32_t a, std::span<const Flags> set) const {
    const Instr& ins = d_->instrs.at(a);
    auto both = [&](bool Flags::*w) {
        bool eight = false, sixteen = false;
        for (Flags f : set) (f.*w ? eight : sixteen) = true;
        return eight && sixteen;
    };
    // The operand's length differs: the bytes after it are other code.
    if (ins.mode == Mode::ImmM && both(&Flags::m)) return true;
    if (ins.mode == Mode::ImmX && both(&Flags::x)) return true;
    if (set.empty()) return false;
    const Result<Lines> first = codegen::instr_lines(ins, set.front(), {});
    for (Flags f : set.subspan(1))
        if (!same(codegen::instr_lines(ins, f, {}), first)) return true;
    return false;
}

Result<void> Emitter::check_widths(const std::set<std::uint32_t>& blocks) const {
    std::string message;
    for (std::uint32_t start : blocks) {
        for (std::uint32_t a : g_->blocks.at(start).instrs) {
            const auto conflicts = d_->flag_conflicts.find(a);
            if (conflicts == d_->flag_conflicts.end()) continue;
            const SortedRange<Flags> set = (*conflicts).second;
            const std::span<const Flags> widths(set.begin(), set.end());
            if (!depends_on_widths(a, widths)) continue;
            std::string list;
            for (Flags f : widths) list += (list.empty() ? "" : " / ") + widths_text(f);
            if (!message.empty()) message += '\n';
            message += fmt::format("{} is reached with {} ({})", disasm::fmt_addr(a), WIDTHS, list);
        }
    }
    if (message.empty()) return success();
    return err(std::move(message));
}

Result<std::vector<Flags>> Emitter::entry_widths(std::uint32_t entry) const {
    const auto first = d_->flags.find(entry);
    if (first == d_->flags.end()) return err(fmt::format("{} has no widths", disasm::fmt_addr(entry)));
    std::vector<Flags> out{first->second};
    if (const auto more = d_->flag_conflicts.find(entry); more != d_->flag_conflicts.end())
        for (Flags f : (*more).second)
            if (f != first->second) out.push_back(f);
    return out;
}

Result<std::vector<Flags>> Emitter::chain(const Block& block, Flags f) const {
    std::vector<Flags> out{f};
    for (std::size_t i = 1; i < block.instrs.size(); ++i) {
        const std::uint32_t p = block.instrs[i - 1], q = block.instrs[i];
        std::optional<Flags> next;
        std::size_t found = 0;
        if (const auto tr = d_->transitions.find({p, out.back()}); tr != d_->transitions.end())
            for (const AddrFlags& t : (*tr).second)
                if (t.first == q) {
                    next = t.second;
                    ++found;
                }
        if (found != 1)
            return err(fmt::format("{} is reached with {} and the widths after it are not known", disasm::fmt_addr(p),
                                   WIDTHS));
        out.push_back(*next);
    }
    return out;
}

Result<std::set<BlockCopy>> Emitter::variants(std::uint32_t entry, const std::set<std::uint32_t>& blocks) const {
    auto widths = entry_widths(entry);
    if (!widths) return err(std::move(widths).error());
    std::vector<BlockCopy> work;
    for (Flags f : *widths) work.emplace_back(entry, f);
    std::set<BlockCopy> out;
    while (!work.empty()) {
        const BlockCopy copy = work.back();
        work.pop_back();
        if (!out.insert(copy).second) continue;
        const Block& block = g_->blocks.at(copy.first);
        auto along = chain(block, copy.second);
        if (!along) return err(std::move(along).error());
        const auto tr = d_->transitions.find({block.end(), along->back()});
        if (tr == d_->transitions.end()) continue;
        for (const AddrFlags& t : (*tr).second)
            if (blocks.count(t.first)) work.push_back(t);
    }
    return out;
}

Result<FunctionText> Emitter::function_text(std::uint32_t entry, const std::set<std::uint32_t>& blocks,
                                           const std::optional<std::set<BlockCopy>>& copies) const {
    Body body;
    body.entry = entry;
    body.blocks = blocks;
    struct Group {
        const Block* block;
        std::optional<Flags> copy;
        std::string label;
    };
    std::vector<Group> layout;
    std::string entry_label = codegen::label(entry);
    if (copies) {
        Variants var;
        var.all = *copies;
        std::uint32_t last = 0;
        bool any = false;
        for (const auto& [start, f] : *copies) {
            if (any && start == last) var.multi.insert(start);
            last = start;
            any = true;
        }
        for (const auto& [start, f] : *copies) layout.push_back({&g_->blocks.at(start), f, var.label(start, f)});
        entry_label = var.label(entry, d_->flags.at(entry));
        body.var = std::move(var);
    } else {
        for (std::uint32_t start : blocks) layout.push_back({&g_->blocks.at(start), std::nullopt, codegen::label(start)});
    }

    // Every group first: a later group may name an earlier one's label.
    std::vector<Lines> groups;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const std::optional<std::string> next =
            i + 1 < layout.size() ? std::optional<std::string>(layout[i + 1].label) : std::nullopt;
        auto lines = block_lines(body, *layout[i].block, next, layout[i].copy);
        if (!lines) return err(std::move(lines).error());
        groups.push_back(std::move(*lines));
    }

    std::string text = fmt::format("void {}(Cpu *c) {{\n", codegen::func_name(entry));
    bool dispatched = false;
    if (copies) {
        auto widths = entry_widths(entry);
        if (!widths) return err(std::move(widths).error());
        for (std::size_t i = 1; i < widths->size(); ++i) {
            const Flags f = (*widths)[i];
            const std::string l = body.var->label(entry, f);
            text += fmt::format("    if (c->m == {} && c->xf == {}) goto {};\n", bit(f.m), bit(f.x), l);
            body.used_labels.insert(l);
            dispatched = true;
        }
    }
    if (dispatched || layout.empty() || layout.front().label != entry_label) {
        text += fmt::format("    goto {};\n", entry_label);
        body.used_labels.insert(entry_label);
    }
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (body.used_labels.count(layout[i].label)) text += layout[i].label + ":\n";
        for (const std::string& l : groups[i]) text += "    " + l + "\n";
    }
    text += "}\n";
    return FunctionText{std::move(text), std::move(body.refs)};
}

Result<Lines> Emitter::block_lines(Body& body, const Block& block, const std::optional<std::string>& next,
                                   std::optional<Flags> copy) const {
    const Flags start = copy ? *copy : d_->flags.at(block.start);
    int m = bit(start.m), x = bit(start.x);
    if (!copy) {
        // A register whose width differs among the ways in is not checked.
        if (const auto more = d_->flag_conflicts.find(block.start); more != d_->flag_conflicts.end())
            for (Flags f : (*more).second) {
                if (f.m != start.m) m = 2;
                if (f.x != start.x) x = 2;
            }
    }
    std::vector<Flags> widths;
    if (copy) {
        auto along = chain(block, *copy);
        if (!along) return err(std::move(along).error());
        widths = std::move(*along);
        body.var->cur = {block.end(), widths.back()};
    } else {
        for (std::uint32_t a : block.instrs) widths.push_back(d_->flags.at(a));
    }

    Lines out{"rt_tick(c);", fmt::format("rt_check_flags(c, 0x{:06X}, {}, {});", block.start, m, x)};
    if (resume_ == block.start) out.push_back("rt_resume(c);");
    std::vector<codegen::Case> cases;
    auto dispatch_cases = [&]() -> Result<void> {
        for (const auto& [to, kind] : block.succs) {
            if (kind != SuccKind::Dispatch) continue;
            auto j = jump(body, to);
            if (!j) return err(std::move(j).error());
            cases.push_back({to, std::move(*j)});
        }
        return success();
    };

    bool ended = false;
    for (std::size_t i = 0; i < block.instrs.size() && !ended; ++i) {
        const std::uint32_t a = block.instrs[i];
        const Instr& ins = d_->instrs.at(a);
        const Flags f = widths[i];
        if (const auto guard = guards_.find(a); guard != guards_.end()) {
            auto line = guard_line(body, guard->second);
            if (!line) return err(std::move(line).error());
            out.push_back(std::move(*line));
        }
        out.push_back(fmt::format("// {} {}", disasm::fmt_addr(a), ins.text()));
        // An immediate decoded for other widths would be emitted with an
        // operand of the wrong size: the bytes after it are other code.
        if ((ins.mode == Mode::ImmM || ins.mode == Mode::ImmX) &&
            ins.len != 1 + opcodes::operand_len(ins.mode, f))
            return err(fmt::format("{} is reached with {} and its operand was decoded for others",
                                   disasm::fmt_addr(a), WIDTHS));
        const Flow flow = ins.flow();
        Result<Lines> lines = Lines{};
        switch (flow.kind) {
        case FlowKind::Call:
            body.refs.insert(flow.target);
            lines = codegen::instr_lines(ins, f, {});
            break;
        case FlowKind::IndirectCall: {
            std::vector<std::uint32_t> targets;
            if (const auto es = d_->edges.find(a); es != d_->edges.end())
                for (const Edge& e : (*es).second)
                    if (e.kind == EdgeKind::Dispatch && d_->instrs.contains(e.to)) targets.push_back(e.to);
            body.refs.insert(targets.begin(), targets.end());
            lines = codegen::instr_lines(ins, f, targets);
            break;
        }
        case FlowKind::Branch: {
            auto j = jump(body, flow.target);
            if (!j) return err(std::move(j).error());
            lines = Lines{fmt::format("if ({}) {{ {} }}", codegen::branch_condition(ins.mnemonic), *j)};
            break;
        }
        case FlowKind::Jump: {
            auto j = jump(body, flow.target);
            if (!j) return err(std::move(j).error());
            lines = Lines{std::move(*j)};
            ended = true;
            break;
        }
        case FlowKind::IndirectJump:
            if (auto ok = dispatch_cases(); !ok) return err(std::move(ok).error());
            lines = codegen::indirect_jump_lines(ins, cases);
            ended = true;
            break;
        case FlowKind::Return: {
            if (auto ok = dispatch_cases(); !ok) return err(std::move(ok).error());
            lines = cases.empty() ? codegen::return_lines(ins) : codegen::table_return_lines(ins, cases);
            ended = true;
            break;
        }
        case FlowKind::Stop:
            lines = codegen::instr_lines(ins, f, {});
            ended = true;
            break;
        case FlowKind::Next:
            lines = codegen::instr_lines(ins, f, {});
            break;
        }
        if (!lines) return err(std::move(lines).error());
        for (std::string& l : *lines) out.push_back(std::move(l));
    }
    if (ended) return out;

    const auto fall = std::find_if(block.succs.begin(), block.succs.end(),
                                   [](const auto& s) { return s.second == SuccKind::Fall; });
    if (fall == block.succs.end()) {
        // Code discovery did not go on after the last instruction.
        out.push_back("return;");
        return out;
    }
    if (body.blocks.count(fall->first)) {
        auto l = target_label(body, fall->first);
        if (!l) return err(std::move(l).error());
        // The group laid out next is that very block.
        if (next && *l == *next) return out;
    }
    auto j = jump(body, fall->first);
    if (!j) return err(std::move(j).error());
    out.push_back(std::move(*j));
    return out;
}

Result<std::string> Emitter::target_label(const Body& body, std::uint32_t to) const {
    if (!body.var) return codegen::label(to);
    const Variants& var = *body.var;
    std::optional<Flags> found;
    std::size_t n = 0;
    if (const auto tr = d_->transitions.find(var.cur); tr != d_->transitions.end())
        for (const AddrFlags& t : (*tr).second)
            if (t.first == to) {
                found = t.second;
                ++n;
            }
    if (n == 1) return var.label(to, *found);
    n = 0;
    for (auto it = var.all.lower_bound({to, Flags{false, false}}); it != var.all.end() && it->first == to; ++it) {
        found = it->second;
        ++n;
    }
    if (n == 1) return var.label(to, *found);
    return err(fmt::format("{} is reached with {} and the copy to jump to is not known", disasm::fmt_addr(to), WIDTHS));
}

Result<std::string> Emitter::jump(Body& body, std::uint32_t target) const {
    if (body.blocks.count(target)) {
        auto l = target_label(body, target);
        if (!l) return err(std::move(l).error());
        body.used_labels.insert(*l);
        return fmt::format("goto {};", *l);
    }
    if (g_->functions.contains(target)) {
        body.refs.insert(target);
        return codegen::tail_jump(codegen::func_name(target));
    }
    return err(fmt::format("{} jumps to {}, which is not code", codegen::func_name(body.entry),
                           disasm::fmt_addr(target)));
}

Result<std::string> Emitter::guard_line(Body& body, const config::Hook& guard) const {
    std::string out;
    if (guard.goto_) {
        auto j = jump(body, *guard.goto_);
        if (!j) return err(std::move(j).error());
        out = std::move(*j);
    } else if (guard.ret == config::HookReturn::Rtl) {
        out = "c->ret = rt_pull16(c); (void)rt_pull8(c); return;";
    } else {
        out = "c->ret = rt_pull16(c); return;";
    }
    return fmt::format("if ({}(c)) {{ {} }}", guard.call, out);
}

}  // namespace ostrel

namespace ostrel {

namespace {

// "void f_BB_AAAA(Cpu *c);"
std::string declaration(std::uint32_t entry) { return fmt::format("void {}(Cpu *c);\n", codegen::func_name(entry)); }

std::string stub(std::uint32_t entry) {
    return fmt::format("void {}(Cpu *c) {{\n    rt_unsupported(c, 0x{:06X});\n}}\n", codegen::func_name(entry), entry);
}

std::string banner_and_include(std::string_view header) {
    return fmt::format("{}\n#include \"{}\"\n", codegen::BANNER, header);
}

}  // namespace

FullOutput Emitter::generate_all() const {
    FullOutput out;
    std::set<std::uint32_t> referenced;
    for (const auto& [entry, f] : g_->functions) referenced.insert(entry);
    // Each bank's functions are joined once their size is known: a whole
    // game's C is a hundred megabytes, and growing texts copies it again
    // and again.
    std::map<std::uint8_t, std::vector<std::string>> texts;
    for (const auto& [entry, f] : g_->functions) {
        auto text = function(entry);
        std::vector<std::string>& bank = texts[static_cast<std::uint8_t>(entry >> 16)];
        if (text) {
            bank.push_back(std::move(text->text));
            referenced.insert(text->refs.begin(), text->refs.end());
        } else {
            bank.push_back(stub(entry));
            const Cause cause = codegen::classify(text.error());
            out.unsupported.push_back(Unsupported{entry, cause, std::move(text).error()});
        }
    }
    for (auto& [bank, list] : texts) {
        const std::string head = banner_and_include("snes_funcs.h");
        std::size_t size = head.size();
        for (const std::string& t : list) size += 1 + t.size();
        std::string& joined = out.banks[bank];
        joined.reserve(size);
        joined += head;
        for (std::string& t : list) {
            joined += '\n';
            joined += t;
            std::string().swap(t);
        }
    }
    out.functions = g_->functions.size();

    out.header = banner_and_include("snes_rt.h") + "\n";
    for (std::uint32_t a : referenced) {
        out.header += declaration(a);
        if (!g_->functions.contains(a)) out.undefined.push_back(a);
    }
    for (const std::string& line : hook_calls()) out.header += line + "\n";
    out.header += "\nint snes_call_entry(Cpu *c, uint32_t addr);\n";

    std::string& e = out.entry;
    e = banner_and_include("snes_funcs.h") + "\n";
    e += "/* Calls the function whose entry is `addr`; 0 if there is none. */\n"
         "int snes_call_entry(Cpu *c, uint32_t addr) {\n"
         "    switch (addr & 0xFFFFFF) {\n";
    for (const auto& [entry, f] : g_->functions)
        e += fmt::format("    case 0x{:06X}: {}(c); return 1;\n", entry, codegen::func_name(entry));
    e += "    default: return 0;\n"
         "    }\n"
         "}\n\n";
    e += options_c();
    const std::string mask = audio_sfx_mask_ ? fmt::format("{}", *audio_sfx_mask_) : "-1";
    e += "\n/* Where the driver keeps the voices of the sound effects (-1: nowhere); read directly when linked in one "
         "piece. */\n";
    e += fmt::format("const int snes_game_sfx_voice_mask = {};\n", mask);
    e += "\n/* Registers snes_call_entry and the options with the runtime (needed when it is a library of its own). */\n"
         "void snes_rt_module_init(void) {\n"
         "    snes_rt_register_entry(snes_call_entry);\n"
         "    snes_rt_register_options(snes_game_opts, snes_game_opt_count);\n";
    e += fmt::format("    snes_rt_register_audio({});\n}}\n", mask);
    return out;
}

std::string Emitter::options_c() const {
    std::string out = "/* Options of the game for the player (`[[option]]` of the profile). */\n";
    if (options_.empty()) {
        out += "const GameOptDef snes_game_opts[1] = {{0}};\n"
               "const int snes_game_opt_count = 0;\n";
        return out;
    }
    for (std::size_t i = 0; i < options_.size(); ++i) {
        std::string names;
        for (const std::string& n : options_[i].names) {
            if (!names.empty()) names += ", ";
            names += codegen::c_string(n);
        }
        out += fmt::format("static const char *const snes_game_opt_names_{}[] = {{{}}};\n", i, names);
    }
    out += "const GameOptDef snes_game_opts[] = {\n";
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const config::GameOption& o = options_[i];
        out += fmt::format("    {{{}, {}, {}, snes_game_opt_names_{}, {}}},\n", codegen::c_string(o.key),
                           codegen::c_string(o.label), o.names.size(), i, o.default_);
    }
    out += fmt::format("}};\nconst int snes_game_opt_count = {};\n", options_.size());
    return out;
}

Result<std::string> Emitter::generate(std::uint32_t entry, std::size_t depth) const {
    std::set<std::uint32_t> emitted, referenced;
    std::map<std::uint32_t, std::string> bodies;
    std::deque<std::pair<std::uint32_t, std::size_t>> queue{{entry, 0}};
    while (!queue.empty()) {
        const auto [at, level] = queue.front();
        queue.pop_front();
        if (!emitted.insert(at).second) continue;
        auto text = function(at);
        if (!text) {
            if (level == 0) return err(std::move(text).error());
            continue;  // a callee that cannot be translated is left out
        }
        referenced.insert(text->refs.begin(), text->refs.end());
        if (level < depth)
            for (std::uint32_t r : text->refs) queue.emplace_back(r, level + 1);
        bodies.emplace(at, std::move(text->text));
    }
    referenced.insert(emitted.begin(), emitted.end());

    std::string out = banner_and_include("snes_rt.h") + "\n";
    for (std::uint32_t a : referenced) out += declaration(a);
    for (const std::string& line : hook_calls()) out += line + "\n";
    for (const auto& [at, text] : bodies) out += "\n" + text;
    return out;
}

}  // namespace ostrel
