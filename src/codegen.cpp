/*
 * Turns decoded 65816 instructions into C text for the runtime. The codegen helpers write the
 * lines of one instruction (bus reads and writes at the effective address, calls through rt_jsr
 * and rt_jsl, returns, and switches for indirect jumps and address-table returns); Emitter
 * assembles them into whole functions, bank files, the header and the entry file. Emitter keeps
 * pointers to the discovery results and the block graph, is set up through its rvalue with_*
 * steps, and for each function gathers the blocks reachable from the entry, checks whether any
 * instruction depends on conflicting register widths and, if so, lays out one copy of a block per
 * width pair. Text is appended into shared strings through Out and TextOut, and a function that
 * cannot be translated becomes a stub whose error message is sorted into a cause.
 */
#include "codegen.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

#include "common/console.hpp"
#include "common/text.hpp"
#include "platform/platform.hpp"

namespace ostrel::codegen {

namespace {

using opcodes::code;

// Keeps the bank byte in place: 0x12ABCD gives 0x120000.
std::uint32_t bank_of(std::uint32_t addr) { return addr & 0xFF0000; }

// classify looks for "has no translation" in this text, so the wording decides the cause.
Err<std::string> no_translation(const Instr& ins) {
    return err(fmt::format("{}: {} has no translation", disasm::fmt_addr(ins.addr), ins.text()));
}

// "unsupported indirect" is the fragment classify maps to Cause::Indirect.
Err<std::string> unsupported_indirect(const Instr& ins) {
    return err(fmt::format("{}: unsupported indirect {} {}", disasm::fmt_addr(ins.addr), ins.mnemonic,
                           opcodes::mode_name(ins.mode)));
}

// ---- writing C straight into a text ----
//
// A whole game is millions of lines: they are appended piece by piece to the
// text they end up in, not made as strings of their own and copied.

// A number in upper-case hexadecimal with leading zeros up to `digits`.
struct Hex {
    // Callers mask the value to the width they ask for where the operand may be wider, as in Hex{o
    // & 0xFFFF, 4}.
    std::uint32_t value;
    int digits;
};

// Pieces go to a TextOut, or to a string for a short text of its own.
template <class S>
void put(S& s, std::string_view text) {
    s += text;
}
// A literal: its length is known without counting.
template <class S, std::size_t N>
void put(S& s, const char (&text)[N]) {
    // N counts the terminating NUL, hence N - 1.
    s.append(text, N - 1);
}
template <class S>
void put(S& s, char ch) {
    s += ch;
}
template <class S>
void put(S& s, Hex h) {
    // Upper-case hexadecimal padded with zeros to h.digits.
    append_hex(s, h.value, h.digits);
}

// The pieces are put in the order given; each kind picks its put overload.
template <class S, class... P>
void cat(S& s, const P&... pieces) {
    (put(s, pieces), ...);
}

// Lines appended to one text, each with `indent` in front and a line feed
// after. The text has all of them once the Out is gone.
class Out {
public:
    // `indent` is kept as a view, so it must outlive the Out; every caller here passes a literal.
    Out(std::string& text, std::string_view indent) : text_(text), indent_(indent) {}

    template <class... P>
    void line(const P&... pieces) {
        text_ += indent_;
        cat(text_, pieces...);
        text_ += '\n';
    }
    // A line whose middle is written by the caller: open() gives the text
    // to append to, close() ends the line.
    TextOut& open() {
        // Every open() must be followed by close(); a writer that fails in between leaves a
        // partial line, and its callers then return the error.
        text_ += indent_;
        return text_;
    }
    void close() { text_ += '\n'; }

private:
    TextOut text_;
    std::string_view indent_;
};

// The text that `write` writes into a TextOut, and the same for a writer
// that can fail.
template <class F>
std::string text_of(F write) {
    std::string out;
    {
        TextOut text(out);
        write(text);
    }
    return out;
}
template <class F>
Result<std::string> result_of(F write) {
    std::string out;
    {
        TextOut text(out);
        // On failure the partial text is dropped and only the error is returned.
        if (auto ok = write(text); !ok) return err(std::move(ok).error());
    }
    return out;
}

// The lines of a text written with an empty indent.
Lines split(std::string_view text) {
    // Expects every line to end in "\n", as Out writes them; each turn removes one line and its
    // feed, and empty lines are kept: "a\n\nb\n" gives "a", "" and "b".
    Lines out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out.emplace_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    return out;
}

// The lines an Out of an empty indent collects from `write`, or its error.
template <class F>
Result<Lines> collect(F write) {
    std::string text;
    {
        Out o(text, "");
        if (auto ok = write(o); !ok) return err(std::move(ok).error());
    }
    return split(text);
}

// The direct-page sum, 16 bits wide so that it wraps inside bank 0.
void put_dp(TextOut& s, const Instr& ins, std::string_view extra) {
    // Operand 0x12 with " + c->x" gives "(uint16_t)(c->d + 0x12 + c->x)"; with d = 0xFFF0 and x =
    // 0x20 the sum 0x10022 wraps to 0x0022.
    cat(s, "(uint16_t)(c->d + 0x", Hex{ins.operand & 0xFF, 2}, extra, ')');
}

// The stack-relative sum, wrapped to 16 bits like the direct-page one.
void put_sr(TextOut& s, const Instr& ins) { cat(s, "(uint16_t)(c->s + 0x", Hex{ins.operand & 0xFF, 2}, ')'); }

// Whether the mode has an effective address, and whether a 16-bit access
// there wraps inside bank 0.
std::optional<bool> ea_bank0(Mode mode) {
    // Direct page and stack relative wrap inside bank 0; the indirect forms read their pointer
    // there but reach a full 24-bit address, so their data does not. Every other mode (immediate,
    // implied, accumulator, branch and jump forms) has no address, which callers turn into no_ea.
    switch (mode) {
    case Mode::Dp:
    case Mode::DpX:
    case Mode::DpY:
    case Mode::Sr:
        return true;
    case Mode::DpInd:
    case Mode::DpIndX:
    case Mode::DpIndY:
    case Mode::DpIndLong:
    case Mode::DpIndLongY:
    case Mode::SrIndY:
    case Mode::Abs:
    case Mode::AbsX:
    case Mode::AbsY:
    case Mode::Long:
    case Mode::LongX:
        return false;
    default:
        return std::nullopt;
    }
}

Err<std::string> no_ea(const Instr& ins) {
    return err(fmt::format("{}: addressing mode {} has no effective address", disasm::fmt_addr(ins.addr),
                           opcodes::mode_name(ins.mode)));
}

// The C expression of the effective address, for a mode that has one.
void put_ea(TextOut& s, const Instr& ins) {
    const std::uint32_t o = ins.operand;
    switch (ins.mode) {
    case Mode::Dp:
        // Each direct-page form passes put_dp the index to add inside the 16-bit wrap.
        return put_dp(s, ins, "");
    case Mode::DpX:
        return put_dp(s, ins, " + c->x");
    case Mode::DpY:
        return put_dp(s, ins, " + c->y");
    case Mode::Sr:
        return put_sr(s, ins);
    case Mode::DpInd:
        cat(s, '(', DB, " | bus_read16_b0(");
        put_dp(s, ins, "");
        s += "))";
        return;
    case Mode::DpIndX:
        // With X the index is added to the direct-page address before the pointer is read; with Y
        // it is added after.
        cat(s, '(', DB, " | bus_read16_b0(");
        put_dp(s, ins, " + c->x");
        s += "))";
        return;
    case Mode::DpIndY:
        cat(s, "(((", DB, " | bus_read16_b0(");
        put_dp(s, ins, "");
        // Y is added after the bank is joined, so a sum past 0xFFFF carries into the bank byte; &
        // 0xFFFFFF keeps it within 24 bits.
        s += ")) + c->y) & 0xFFFFFF)";
        return;
    case Mode::DpIndLong:
        // A 24-bit pointer read from the direct page; the bank comes from the pointer itself.
        s += "bus_read24_b0(";
        put_dp(s, ins, "");
        s += ')';
        return;
    case Mode::DpIndLongY:
        s += "((bus_read24_b0(";
        put_dp(s, ins, "");
        s += ") + c->y) & 0xFFFFFF)";
        return;
    case Mode::SrIndY:
        cat(s, "(((", DB, " | bus_read16_b0(");
        put_sr(s, ins);
        s += ")) + c->y) & 0xFFFFFF)";
        return;
    case Mode::Abs:
        // Only the operand's low 16 bits are used.
        return cat(s, '(', DB, " | 0x", Hex{o & 0xFFFF, 4}, ')');
    case Mode::AbsX:
        return cat(s, "(((", DB, " | 0x", Hex{o & 0xFFFF, 4}, ") + c->x) & 0xFFFFFF)");
    case Mode::AbsY:
        return cat(s, "(((", DB, " | 0x", Hex{o & 0xFFFF, 4}, ") + c->y) & 0xFFFFFF)");
    case Mode::Long:
        // The full 24-bit operand, with nothing added.
        return cat(s, "0x", Hex{o & 0xFFFFFF, 6});
    case Mode::LongX:
        return cat(s, "((0x", Hex{o & 0xFFFFFF, 6}, " + c->x) & 0xFFFFFF)");
    default:
        // Writes nothing: every caller checks ea_bank0 before calling.
        return;
    }
}

// An 8-bit access never takes a _b0 variant, since bank 0 matters only for the second byte of a
// 16-bit one; each name ends with "(" for the caller to close.
std::string_view read_fn(bool w8, bool bank0) { return w8 ? "bus_read8(" : bank0 ? "bus_read16_b0(" : "bus_read16("; }
std::string_view write_fn(bool w8, bool bank0) {
    return w8 ? "bus_write8(" : bank0 ? "bus_write16_b0(" : "bus_write16(";
}

// The bus read at the effective address.
Result<void> put_read(TextOut& s, const Instr& ins, bool w8) {
    const std::optional<bool> bank0 = ea_bank0(ins.mode);
    if (!bank0) return no_ea(ins);
    s += read_fn(w8, *bank0);
    put_ea(s, ins);
    s += ')';
    return success();
}

// operand_value, written into `s`.
Result<void> put_value(TextOut& s, const Instr& ins, bool w8) {
    if (ins.mode == Mode::ImmM || ins.mode == Mode::ImmX) {
        // The digits follow the decoded length, not w8: "LDA #$1234" has len 3 and gives 4 digits,
        // len 2 gives 2; a length that disagrees with the widths is refused in block_lines.
        cat(s, "0x", Hex{ins.operand, 2 * (ins.len - 1)});
        return success();
    }
    return put_read(s, ins, w8);
}

// "(uint8_t)c->{name}" or "c->{name}".
void put_reg(TextOut& s, std::string_view name, bool w8) { cat(s, w8 ? "(uint8_t)c->" : "c->", name); }

// A store of the register `name` (or of 0 for an empty name) at the
// instruction's effective address.
Result<void> store_lines(Out& o, const Instr& ins, bool w8, std::string_view name) {
    const std::optional<bool> bank0 = ea_bank0(ins.mode);
    if (!bank0) return no_ea(ins);
    TextOut& s = o.open();
    s += write_fn(w8, *bank0);
    put_ea(s, ins);
    s += ", ";
    // STZ passes an empty name and stores 0, cast to nothing: "bus_write8(ea, 0);".
    if (name.empty())
        s += '0';
    else
        put_reg(s, name, w8);
    s += ");";
    o.close();
    return success();
}

// ASL, LSR, ROL, ROR, INC, DEC, TSB, TRB on A or on memory.
Result<void> rmw_lines(Out& o, const Instr& ins, bool m8) {
    // The lower-case mnemonic names the runtime function, so ASL in 8 bits calls rt_asl8.
    const std::string op = ascii_lower(ins.mnemonic);
    if (ins.mode == Mode::Acc) {
        const std::string_view r = m8 ? "(uint8_t)c->a" : "c->a";
        // An 8-bit A keeps its high byte and replaces only the low one.
        if (m8)
            o.line("c->a = (uint16_t)((c->a & 0xFF00) | rt_", op, width(m8), "(c, ", r, "));");
        else
            o.line("c->a = rt_", op, width(m8), "(c, ", r, ");");
        return success();
    }
    const std::optional<bool> bank0 = ea_bank0(ins.mode);
    if (!bank0) return no_ea(ins);
    o.line('{');
    TextOut& s = o.open();
    // The address is worked out once into `ea`, so the read and the write use the same one and no
    // index or pointer is read twice.
    s += "    uint32_t ea = ";
    put_ea(s, ins);
    s += ';';
    o.close();
    o.line("    ", ty(m8), " v = ", read_fn(m8, *bank0), "ea);");
    o.line("    v = rt_", op, width(m8), "(c, v);");
    o.line("    ", write_fn(m8, *bank0), "ea, v);");
    o.line('}');
    return success();
}

// The pushed return address: the call's last byte.
std::uint16_t return_addr(const Instr& ins) { return static_cast<std::uint16_t>(after(ins) - 1); }

// "uint16_t s0 = c->s;" and the pushes of a call, each indented.
void push_lines(Out& o, const Instr& ins) {
    // s0 records S before the pushes, for return_check to compare with.
    o.line("    uint16_t s0 = c->s;");
    // Only JSL also pushes the bank of the call's own address, before the 16-bit part.
    if (code(ins.mnemonic) == code("JSL")) o.line("    rt_push8(c, 0x", Hex{ins.addr >> 16 & 0xFF, 2}, ");");
    o.line("    rt_push16(c, 0x", Hex{return_addr(ins), 4}, ");");
}

void return_check(Out& o, const Instr& ins) {
    // The call counts as returned only when S is back at s0 and c->ret holds the pushed address;
    // otherwise the C function around it returns too.
    o.line("    if (c->s != s0 || c->ret != 0x", Hex{return_addr(ins), 4}, ") return;");
}

struct Name {
    std::uint32_t entry;
};
template <class S>
void put(S& s, Name n) {
    // Entry 0x01ABCD gives "f_01_ABCD".
    cat(s, "f_", Hex{n.entry >> 16, 2}, '_', Hex{n.entry & 0xFFFF, 4});
}

// indirect_target, written into `s`.
Result<void> put_indirect_target(TextOut& s, const Instr& ins) {
    const std::uint32_t bank = bank_of(ins.addr), o = ins.operand & 0xFFFF;
    const std::uint32_t m = code(ins.mnemonic);
    // JMP (abs) reads its pointer in bank 0 and stays in the current bank.
    if (m == code("JMP") && ins.mode == Mode::AbsInd) {
        cat(s, "(0x", Hex{bank, 6}, " | bus_read16_b0(0x", Hex{o, 4}, "))");
    } else if ((m == code("JMP") || m == code("JSR")) && ins.mode == Mode::AbsIndX) {
        // The (abs,X) pointer is read in the program bank, its index sum wrapped to 16 bits: JMP
        // ($8000,X) at 0x02C000 with x = 4 reads at 0x028004.
        cat(s, "(0x", Hex{bank, 6}, " | bus_read16(0x", Hex{bank, 6}, " | (uint16_t)(0x", Hex{o, 4}, " + c->x)))");
    } else if (m == code("JML") && ins.mode == Mode::AbsIndLong) {
        // JML [abs] reads a whole 24-bit target from bank 0.
        cat(s, "bus_read24_b0(0x", Hex{o, 4}, ')');
    } else {
        return unsupported_indirect(ins);
    }
    return success();
}

Result<void> write_call(Out& o, const Instr& ins, const std::vector<std::uint32_t>& targets) {
    const Flow flow = ins.flow();
    if (flow.kind == FlowKind::Call) {
        // One call of the runtime's: the pushes, the call and the check of
        // the return are the same at every site.
        if (code(ins.mnemonic) == code("JSL"))
            o.line("if (rt_jsl(c, ", Name{flow.target}, ", 0x", Hex{ins.addr >> 16 & 0xFF, 2}, ", 0x",
                   Hex{return_addr(ins), 4}, ")) return;");
        else
            o.line("if (rt_jsr(c, ", Name{flow.target}, ", 0x", Hex{return_addr(ins), 4}, ")) return;");
        return success();
    }
    // Anything other than a direct or indirect call is not translated here.
    if (flow.kind != FlowKind::IndirectCall) return no_translation(ins);
    // The pointer is read before anything is pushed.
    o.line('{');
    TextOut& s = o.open();
    s += "    uint32_t t = ";
    if (auto ok = put_indirect_target(s, ins); !ok) return ok;
    s += ';';
    o.close();
    push_lines(o, ins);
    o.line("    switch (t) {");
    // One case per target known from discovery; each is called through rt_call.
    for (std::uint32_t t : targets) o.line("    case 0x", Hex{t, 6}, ": rt_call(c, ", Name{t}, "); break;");
    // A target discovery did not find is handed to rt_unresolved with the call's own address.
    o.line("    default: rt_unresolved(c, 0x", Hex{ins.addr, 6}, ", t); break;");
    o.line("    }");
    return_check(o, ins);
    o.line('}');
    return success();
}

Result<void> write_return(Out& o, const Instr& ins) {
    switch (code(ins.mnemonic)) {
    case code("RTS"):
        o.line("rt_rts(c);");
        break;
    case code("RTL"):
        o.line("rt_rtl(c);");
        break;
    case code("RTI"):
        o.line("rt_rti(c);");
        break;
    default:
        return no_translation(ins);
    }
    // Every return form ends the C function once the runtime has done its part.
    o.line("return;");
    return success();
}

Result<void> write_table_return(Out& o, const Instr& ins, const std::vector<Case>& cases) {
    const std::uint32_t m = code(ins.mnemonic);
    // An RTI pulls the status first: no address table can stand there.
    if (m != code("RTS") && m != code("RTL")) return unsupported_indirect(ins);
    o.line('{');
    // The pulled word is the target minus one, as return addresses are pushed.
    o.line("    uint16_t p = rt_pull16(c);");
    if (m == code("RTL")) {
        // The pulled bank byte is where an RTL goes.
        o.line("    uint8_t b = rt_pull8(c);");
        o.line("    uint32_t t = (uint32_t)b << 16 | (uint16_t)(p + 1);");
    } else {
        // p + 1 wraps to 16 bits inside the instruction's bank: p = 0xFFFF gives 0x0000 there, and
        // an RTS in bank 0x03 with p = 0x8122 gives 0x038123.
        o.line("    uint32_t t = 0x", Hex{bank_of(ins.addr), 6}, " | (uint16_t)(p + 1);");
    }
    o.line("    switch (t) {");
    // Each case's text is a goto or tail jump made by Emitter::jump.
    for (const Case& c : cases) o.line("    case 0x", Hex{c.target, 6}, ": ", std::string_view(c.jump));
    // Outside the table it is a plain return.
    o.line("    default: c->ret = p; return;");
    o.line("    }");
    o.line('}');
    return success();
}

Result<void> write_indirect_jump(Out& o, const Instr& ins, const std::vector<Case>& cases) {
    if (ins.flow().kind != FlowKind::IndirectJump) return unsupported_indirect(ins);
    o.line('{');
    TextOut& s = o.open();
    s += "    uint32_t t = ";
    if (auto ok = put_indirect_target(s, ins); !ok) return ok;
    s += ';';
    o.close();
    o.line("    switch (t) {");
    for (const Case& c : cases) o.line("    case 0x", Hex{c.target, 6}, ": ", std::string_view(c.jump));
    // The default returns after rt_unresolved, since no block of the function follows an unknown
    // target.
    o.line("    default: rt_unresolved(c, 0x", Hex{ins.addr, 6}, ", t); return;");
    o.line("    }");
    o.line('}');
    return success();
}

void write_transfer(Out& o, std::string_view dst, std::string_view src, bool w8) {
    if (w8 && dst == "a") {
        // An 8-bit transfer into A keeps A's high byte.
        o.line("c->a = (uint16_t)((c->a & 0xFF00) | (uint8_t)c->", src, ");");
        o.line("rt_nz8(c, (uint8_t)c->a);");
    } else if (w8) {
        // Into X, Y or D in 8 bits the high byte becomes 0, since only the low byte is assigned.
        o.line("c->", dst, " = (uint8_t)c->", src, ';');
        o.line("rt_nz8(c, (uint8_t)c->", dst, ");");
    } else {
        o.line("c->", dst, " = c->", src, ';');
        o.line("rt_nz16(c, c->", dst, ");");
    }
}

// A line of an instruction that works on a value: `before`, the value
// (immediate or bus read), then `after`.
template <class... P>
Result<void> value_line(Out& o, const Instr& ins, bool w8, const P&... before) {
    // `before` ends with "(c, " (or a register and ", "), so the value becomes the last argument
    // and ");" closes the call.
    TextOut& s = o.open();
    cat(s, before...);
    if (auto ok = put_value(s, ins, w8); !ok) return ok;
    s += ");";
    o.close();
    return success();
}

// instr_lines, written into `o`.
Result<void> write_instr(Out& o, const Instr& ins, Flags f, const std::vector<std::uint32_t>& targets) {
    const std::uint32_t m = code(ins.mnemonic);
    // M gives the width of A and memory operations, X that of the index registers.
    const bool m8 = f.m, x8 = f.x;
    const std::uint32_t op = ins.operand;

    switch (m) {
    case code("ORA"):
    case code("AND"):
    case code("EOR"):
    case code("ADC"):
    case code("SBC"):
    case code("LDA"):
        // The lower-case mnemonic and width name the runtime function: "LDA #$12" in 8 bits gives
        // "rt_lda8(c, 0x12);".
        return value_line(o, ins, m8, "rt_", ascii_lower(ins.mnemonic), width(m8), "(c, ");
    case code("BIT"):
        // Immediate BIT has a runtime function of its own.
        return value_line(o, ins, m8, "rt_bit", ins.mode == Mode::ImmM ? "_imm" : "", width(m8), "(c, ");
    case code("CMP"):
        // The compares pass the register, cast to its width, before the operand.
        return value_line(o, ins, m8, "rt_cmp", width(m8), "(c, ", m8 ? "(uint8_t)c->a" : "c->a", ", ");
    case code("CPX"):
        return value_line(o, ins, x8, "rt_cmp", width(x8), "(c, ", x8 ? "(uint8_t)c->x" : "c->x", ", ");
    case code("CPY"):
        return value_line(o, ins, x8, "rt_cmp", width(x8), "(c, ", x8 ? "(uint8_t)c->y" : "c->y", ", ");
    case code("LDX"):
        return value_line(o, ins, x8, "rt_ldx", width(x8), "(c, ");
    case code("LDY"):
        return value_line(o, ins, x8, "rt_ldy", width(x8), "(c, ");
    case code("STA"):
        return store_lines(o, ins, m8, "a");
    case code("STZ"):
        return store_lines(o, ins, m8, "");
    case code("STX"):
        return store_lines(o, ins, x8, "x");
    case code("STY"):
        return store_lines(o, ins, x8, "y");
    case code("ASL"):
    case code("LSR"):
    case code("ROL"):
    case code("ROR"):
    case code("INC"):
    case code("DEC"):
    case code("TSB"):
    case code("TRB"):
        return rmw_lines(o, ins, m8);
    case code("INX"):
    case code("INY"):
    case code("DEX"):
    case code("DEY"): {
        const std::string_view r = m == code("INX") || m == code("DEX") ? "x" : "y";
        const std::string_view sign = m == code("INX") || m == code("INY") ? "+" : "-";
        const std::string_view cast = ty(x8);
        // The cast wraps the count: with 8-bit X, x = 0xFF gives 0.
        o.line("c->", r, " = (", cast, ")(c->", r, ' ', sign, " 1);");
        o.line("rt_nz", width(x8), "(c, (", cast, ")c->", r, ");");
        return success();
    }
    case code("TAX"):
        // The width follows the destination: transfers into X or Y use the X width, into A the M
        // width; TCD, TDC and TSC always move 16 bits.
        write_transfer(o, "x", "a", x8);
        break;
    case code("TAY"):
        write_transfer(o, "y", "a", x8);
        break;
    case code("TXY"):
        write_transfer(o, "y", "x", x8);
        break;
    case code("TYX"):
        write_transfer(o, "x", "y", x8);
        break;
    case code("TSX"):
        write_transfer(o, "x", "s", x8);
        break;
    case code("TXA"):
        write_transfer(o, "a", "x", m8);
        break;
    case code("TYA"):
        write_transfer(o, "a", "y", m8);
        break;
    case code("TCD"):
        write_transfer(o, "d", "a", false);
        break;
    case code("TDC"):
        write_transfer(o, "a", "d", false);
        break;
    case code("TSC"):
        write_transfer(o, "a", "s", false);
        break;
    // In emulation mode S stays in page 1.
    case code("TXS"):
        o.line("c->s = c->e ? (uint16_t)(0x100 | (c->x & 0xFF)) : c->x;");
        break;
    case code("TCS"):
        o.line("c->s = c->e ? (uint16_t)(0x100 | (c->a & 0xFF)) : c->a;");
        break;
    case code("XBA"):
        // The uint16_t cast drops what the shift moved above bit 15; N and Z follow the new low
        // byte.
        o.line("c->a = (uint16_t)((c->a << 8) | (c->a >> 8));");
        o.line("rt_nz8(c, (uint8_t)c->a);");
        break;
    case code("XCE"):
        o.line("rt_xce(c);");
        break;
    case code("PHA"):
        // The pushed value has the register's width, through rt_push8 or rt_push16.
        o.line("rt_push", width(m8), "(c, ", m8 ? "(uint8_t)c->a" : "c->a", ");");
        break;
    case code("PHX"):
        o.line("rt_push", width(x8), "(c, ", x8 ? "(uint8_t)c->x" : "c->x", ");");
        break;
    case code("PHY"):
        o.line("rt_push", width(x8), "(c, ", x8 ? "(uint8_t)c->y" : "c->y", ");");
        break;
    case code("PLA"):
        // Pulls go through the load functions, so they set N and Z as a load does.
        o.line("rt_lda", width(m8), "(c, rt_pull", width(m8), "(c));");
        break;
    case code("PLX"):
        o.line("rt_ldx", width(x8), "(c, rt_pull", width(x8), "(c));");
        break;
    case code("PLY"):
        o.line("rt_ldy", width(x8), "(c, rt_pull", width(x8), "(c));");
        break;
    case code("PHP"):
        o.line("rt_push8(c, rt_get_p(c));");
        break;
    case code("PLP"):
        o.line("rt_set_p(c, rt_pull8(c));");
        break;
    case code("PHB"):
        o.line("rt_push8(c, c->db);");
        break;
    case code("PLB"):
        o.line("c->db = rt_pull8(c);");
        o.line("rt_nz8(c, c->db);");
        break;
    case code("PHD"):
        o.line("rt_push16(c, c->d);");
        break;
    case code("PLD"):
        o.line("c->d = rt_pull16(c);");
        o.line("rt_nz16(c, c->d);");
        break;
    case code("PHK"):
        // The bank of the instruction's own address, known when translating.
        o.line("rt_push8(c, 0x", Hex{ins.addr >> 16 & 0xFF, 2}, ");");
        break;
    case code("PEA"):
        o.line("rt_push16(c, 0x", Hex{op & 0xFFFF, 4}, ");");
        break;
    case code("PEI"): {
        TextOut& s = o.open();
        s += "rt_push16(c, bus_read16_b0(";
        put_dp(s, ins, "");
        s += "));";
        o.close();
        break;
    }
    case code("PER"):
        // The relative target, known when translating, is pushed as a constant.
        o.line("rt_push16(c, 0x", Hex{ins.rel_target() & 0xFFFF, 4}, ");");
        break;
    case code("CLC"):
        o.line("c->c = 0;");
        break;
    case code("SEC"):
        o.line("c->c = 1;");
        break;
    case code("CLI"):
        o.line("c->irq = 0;");
        break;
    case code("SEI"):
        o.line("c->irq = 1;");
        break;
    case code("CLD"):
        o.line("c->dec = 0;");
        break;
    case code("SED"):
        o.line("c->dec = 1;");
        break;
    case code("CLV"):
        o.line("c->v = 0;");
        break;
    case code("REP"):
        // The runtime changes the widths at run time; the widths each later instruction is
        // translated with come from discovery.
        o.line("rt_rep(c, 0x", Hex{op & 0xFF, 2}, ");");
        break;
    case code("SEP"):
        o.line("rt_sep(c, 0x", Hex{op & 0xFF, 2}, ");");
        break;
    case code("NOP"):
        break;
    case code("MVN"):
    case code("MVP"):
        // The operand's low byte is the first argument and its high byte the second; MVN passes 1
        // and MVP -1.
        o.line("rt_block_move(c, 0x", Hex{op & 0xFF, 2}, ", 0x", Hex{op >> 8 & 0xFF, 2}, ", ",
               m == code("MVN") ? "1" : "-1", ");");
        break;
    case code("JSR"):
    case code("JSL"):
        return write_call(o, ins, targets);
    case code("BRK"):
    case code("COP"):
    case code("STP"):
        // BRK, COP and STP end the C function after the runtime call; WAI and WDM carry on.
        o.line("rt_", ascii_lower(ins.mnemonic), "(c);");
        o.line("return;");
        break;
    case code("WAI"):
    case code("WDM"):
        o.line("rt_", ascii_lower(ins.mnemonic), "(c);");
        break;
    default:
        return no_translation(ins);
    }
    return success();
}

}  // namespace

// Names the 8- and 16-bit variants of runtime functions, as in rt_nz8 and rt_nz16.
std::string_view width(bool w8) { return w8 ? "8" : "16"; }
std::string_view ty(bool w8) { return w8 ? "uint8_t" : "uint16_t"; }

std::string reg(std::string_view name, bool w8) {
    // put_reg's text as a string of its own.
    return text_of([&](TextOut& t) { put_reg(t, name, w8); });
}

std::string set_a(std::string_view value, bool m8) {
    // An 8-bit store into A keeps its high byte; `value` must already be 8 bits wide.
    return m8 ? fmt::format("c->a = (uint16_t)((c->a & 0xFF00) | {});", value) : fmt::format("c->a = {};", value);
}

Lines transfer(std::string_view dst, std::string_view src, bool w8) {
    std::string text;
    {
        Out o(text, "");
        write_transfer(o, dst, src, w8);
    }
    return split(text);
}

Result<Ea> ea(const Instr& ins) {
    const std::optional<bool> bank0 = ea_bank0(ins.mode);
    if (!bank0) return no_ea(ins);
    // The expression together with its bank-0 rule, for read() and write() to pick the bus
    // function.
    return Ea{text_of([&](TextOut& t) { put_ea(t, ins); }), *bank0};
}

// read_fn ends with "(", so only the closing parenthesis is added.
std::string read(const Ea& ea, bool w8) { return fmt::format("{}{})", read_fn(w8, ea.bank0), ea.expr); }

std::string write(const Ea& ea, bool w8, std::string_view value) {
    return fmt::format("{}{}, {});", write_fn(w8, ea.bank0), ea.expr, value);
}

Result<std::string> operand_value(const Instr& ins, bool w8) {
    return result_of([&](TextOut& t) { return put_value(t, ins, w8); });
}

// `targets` are used only by an indirect call; other instructions ignore them.
Result<Lines> instr_lines(const Instr& ins, Flags f, const std::vector<std::uint32_t>& targets) {
    return collect([&](Out& o) { return write_instr(o, ins, f, targets); });
}

std::string func_name(std::uint32_t entry) {
    std::string out;
    cat(out, Name{entry});
    return out;
}

std::string call(std::string_view name) { return fmt::format("rt_call(c, {});", name); }

std::string tail_jump(std::string_view name) { return fmt::format("RT_JUMP(c, {});", name); }

// The address after the instruction inside its bank: 0x00FFFF with len 2 gives 0x0001.
std::uint16_t after(const Instr& ins) { return static_cast<std::uint16_t>((ins.addr + ins.len) & 0xFFFF); }

Result<Lines> call_lines(const Instr& ins, const std::vector<std::uint32_t>& targets) {
    return collect([&](Out& o) { return write_call(o, ins, targets); });
}

Result<std::string> indirect_target(const Instr& ins) {
    return result_of([&](TextOut& t) { return put_indirect_target(t, ins); });
}

Result<Lines> return_lines(const Instr& ins) {
    return collect([&](Out& o) { return write_return(o, ins); });
}

Result<Lines> table_return_lines(const Instr& ins, const std::vector<Case>& cases) {
    return collect([&](Out& o) { return write_table_return(o, ins, cases); });
}

Result<Lines> indirect_jump_lines(const Instr& ins, const std::vector<Case>& cases) {
    return collect([&](Out& o) { return write_indirect_jump(o, ins, cases); });
}

std::string label(std::uint32_t addr) {
    std::string out;
    // Address 0x01ABCD gives "L_01_ABCD", the label of the block starting there.
    cat(out, "L_", Hex{addr >> 16, 2}, '_', Hex{addr & 0xFFFF, 4});
    return out;
}

std::string_view branch_condition(std::string_view mnemonic) {
    switch (code(mnemonic)) {
    case code("BPL"): return "!c->n";
    case code("BMI"): return "c->n";
    case code("BVC"): return "!c->v";
    case code("BVS"): return "c->v";
    case code("BCC"): return "!c->c";
    case code("BCS"): return "c->c";
    case code("BNE"): return "!c->z";
    case code("BEQ"): return "c->z";
    // Empty for any other mnemonic.
    default: return "";
    }
}

// ---- the whole ROM ----

Cause classify(std::string_view message) {
    // The checks run in order and the first fragment found decides, so a message with a width
    // fragment is Cause::Widths whatever else it holds.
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

// Flags{true, false} gives "M=8 X=16".
std::string widths_text(Flags f) { return fmt::format("M={} X={}", f.m ? 8 : 16, f.x ? 8 : 16); }

// A widths pair as the C of rt_check_flags and the entry dispatch: 1 for
// 8-bit, 0 for 16-bit.
int bit(bool w8) { return w8 ? 1 : 0; }

bool same(const Result<Lines>& a, const Result<Lines>& b) {
    if (a.ok() != b.ok()) return false;
    // Equal when both fail with the same text or both succeed with the same lines.
    return a.ok() ? *a == *b : a.error() == b.error();
}

}  // namespace

std::string Variants::label(std::uint32_t start, Flags f) const {
    std::string l = codegen::label(start);
    // Only a start with more than one copy gets the suffix: 0x018000 with M 8 and X 16 gives
    // "L_01_8000_m8x16"; a start with one copy keeps its plain label.
    if (multi.count(start)) codegen::cat(l, "_m", f.m ? "8" : "16", 'x', f.x ? "8" : "16");
    return l;
}

// Only pointers are kept: the Discovery and the Graph must outlive the Emitter.
Emitter::Emitter(const Discovery& d, const Graph& g) : d_(&d), g_(&g) {}

Result<Emitter> Emitter::with_hooks(const std::vector<config::Hook>& hooks) && {
    for (const config::Hook& h : hooks) {
        if (h.kind == config::HookKind::Guard) {
            if (!d_->instrs.contains(h.addr))
                return err(fmt::format("hook `{}`: {} is not an instruction of the code", bounded(h.call),
                                       disasm::fmt_addr(h.addr)));
            // A later guard at the same address replaces an earlier one.
            guards_.insert_or_assign(h.addr, h);
        } else {
            if (!g_->functions.contains(h.addr))
                return err(fmt::format("hook `{}`: {} is not the entry of a function", bounded(h.call),
                                       disasm::fmt_addr(h.addr)));
            // Other hooks pile up per entry in profile order, which is the order their calls are
            // emitted in.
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
                    "hook `{}` is used as a guard (it returns int) and as another kind (it returns void)",
                    bounded(h.call)));
    // Every hook is checked before the Emitter is moved out, so a failure leaves no
    // half-configured Emitter to the caller.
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

Emitter Emitter::with_roots(const std::vector<discover::Root>& roots) && {
    roots_.clear();
    // Addresses are cut to 24 bits; emplace keeps the first flags when two roots meet at the same
    // address.
    for (const auto& [addr, flags] : roots) roots_.emplace(addr & 0xFFFFFF, flags);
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
    // An entry without hooks is exactly the plain translation.
    if (hooked == hooks_.end()) return plain_function(entry);
    const std::vector<config::Hook>& list = hooked->second;
    const std::string name = codegen::func_name(entry);
    const config::Hook* replace = nullptr;
    bool after = false;
    for (const config::Hook& h : list) {
        // Only the first replace hook counts; later ones are ignored.
        if (h.kind == config::HookKind::Replace && !replace) replace = &h;
        if (h.kind == config::HookKind::After) after = true;
    }

    FunctionText out;
    if (!replace) {
        // A replaced body is never translated, so it can never fail.
        auto body = plain_function(entry);
        if (!body) return err(std::move(body).error());
        const std::string header = fmt::format("void {}(Cpu *c) {{\n", name);
        // The plain text's first line is cut off and replaced by a static _body header, so it must
        // be exactly that line; anything else aborts.
        if (body->text.compare(0, header.size(), header) != 0) {
            platform::system_console().err("a function starts with its header\n");
            std::abort();
        }
        out.text = fmt::format("static void {}_body(Cpu *c) {{\n", name) + body->text.substr(header.size()) + "\n";
        out.refs = std::move(body->refs);
    }
    // The wrapper keeps the function's own name, so callers and the entry table reach the hooks.
    out.text += fmt::format("void {}(Cpu *c) {{\n", name);
    for (const config::Hook& h : list)
        if (h.kind == config::HookKind::Before) out.text += fmt::format("    {}(c);\n", h.call);
    if (replace) {
        out.text += fmt::format("    {}(c);\n", replace->call);
        // The replacement ends as a return would: the return address is pulled into c->ret, and
        // for HookReturn::Rtl the bank byte is pulled too and dropped.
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
    // Plain translation first; width copies are tried only when the width check fails.
    const std::set<std::uint32_t> blocks = reachable_blocks(entry);
    auto checked = check_widths(blocks);
    if (checked) return function_text(entry, blocks, std::nullopt);
    std::string message = std::move(checked).error();
    auto copies = variants(entry, blocks);
    // When copies cannot be worked out, the width check's own message is reported.
    if (!copies) return err(std::move(message));
    auto text = function_text(entry, blocks, *copies);
    // A copy that breaks on widths again gives the first message as well; any other failure of the
    // copies is returned as it is.
    if (!text && text.error().find(WIDTHS) != std::string::npos) return err(std::move(message));
    return text;
}

std::set<std::uint32_t> Emitter::reachable_blocks(std::uint32_t entry) const {
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> stack{entry};
    while (!stack.empty()) {
        const std::uint32_t at = stack.back();
        stack.pop_back();
        // A block reached twice is expanded once.
        if (!seen.insert(at).second) continue;
        for (const auto& [to, kind] : g_->blocks.at(at).succs)
            // Another function is entered by a tail jump, never as a block.
            if (to == entry || !g_->functions.contains(to)) stack.push_back(to);
    }
    return seen;
}

bool Emitter::depends_on_widths(std::uint32_t a, std::span<const Flags> set) const {
    const Instr& ins = d_->instrs.at(a);
    // True when the set holds both an 8-bit and a 16-bit value of the given width member.
    auto both = [&](bool Flags::*w) {
        bool eight = false, sixteen = false;
        for (Flags f : set) (f.*w ? eight : sixteen) = true;
        return eight && sixteen;
    };
    // The operand's length differs: the bytes after it are other code.
    if (ins.mode == Mode::ImmM && both(&Flags::m)) return true;
    if (ins.mode == Mode::ImmX && both(&Flags::x)) return true;
    if (set.empty()) return false;
    // Otherwise the instruction depends on the widths when its lines differ for any width pair:
    // INX gives other casts for X 8 and 16, CLC the same line for all.
    const Result<Lines> first = codegen::instr_lines(ins, set.front(), {});
    for (Flags f : set.subspan(1))
        if (!same(codegen::instr_lines(ins, f, {}), first)) return true;
    return false;
}

Result<void> Emitter::check_widths(const std::set<std::uint32_t>& blocks) const {
    std::string message;
    for (std::uint32_t start : blocks) {
        // Every instruction of every block is checked, so the message lists each conflict that
        // matters, one per line.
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
    // The widths discovery recorded first lead, then the conflicting others, without repeating the
    // first; function_text dispatches on every entry after the first.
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
        // Looks up where the previous instruction goes with the widths it had.
        if (const auto tr = d_->transitions.find({p, out.back()}); tr != d_->transitions.end())
            for (const AddrFlags& t : (*tr).second)
                if (t.first == q) {
                    next = t.second;
                    ++found;
                }
        // Neither no way nor two ways on is accepted: the widths of the next instruction must be
        // unique.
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
    // One starting copy of the entry block per width pair it is reached with.
    for (Flags f : *widths) work.emplace_back(entry, f);
    std::set<BlockCopy> out;
    while (!work.empty()) {
        const BlockCopy copy = work.back();
        work.pop_back();
        // A (block, widths) pair already handled is not followed again, which ends the walk on
        // loops.
        if (!out.insert(copy).second) continue;
        const Block& block = g_->blocks.at(copy.first);
        auto along = chain(block, copy.second);
        if (!along) return err(std::move(along).error());
        // The block's last instruction with the widths it ends with decides the copies of its
        // successors.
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
        // The copies are ordered by start, so copies of one start lie next to each other and any
        // start met twice is marked as multi.
        for (const auto& [start, f] : *copies) {
            if (any && start == last) var.multi.insert(start);
            last = start;
            any = true;
        }
        for (const auto& [start, f] : *copies) layout.push_back({&g_->blocks.at(start), f, var.label(start, f)});
        // The entry's primary widths decide which copy the function enters at.
        entry_label = var.label(entry, d_->flags.at(entry));
        body.var = std::move(var);
    } else {
        // Without copies each block is laid out once, in address order.
        for (std::uint32_t start : blocks) layout.push_back({&g_->blocks.at(start), std::nullopt, codegen::label(start)});
    }

    // Every group first: a later group may name an earlier one's label. The
    // groups' lines go one after the other into one text, each group ending
    // at its mark.
    std::string groups;
    std::size_t instructions = 0;
    for (const Group& g : layout) instructions += g.block->instrs.size();
    // Room for the usual lines of an instruction and of a block, so that the
    // text seldom grows by copies.
    groups.reserve(96 * instructions + 64 * layout.size());
    std::vector<std::size_t> ends;
    ends.reserve(layout.size());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        // The label laid out next lets a block that falls through into it end without a goto.
        const std::optional<std::string> next =
            i + 1 < layout.size() ? std::optional<std::string>(layout[i + 1].label) : std::nullopt;
        if (auto ok = block_lines(body, *layout[i].block, next, layout[i].copy, groups); !ok)
            return err(std::move(ok).error());
        ends.push_back(groups.size());
    }

    std::string head;
    codegen::cat(head, "void ", codegen::Name{entry}, "(Cpu *c) {\n");
    bool dispatched = false;
    if (copies) {
        auto widths = entry_widths(entry);
        if (!widths) return err(std::move(widths).error());
        // Each entry width pair after the first gets a test of the run-time widths; the first
        // falls through to the goto below.
        for (std::size_t i = 1; i < widths->size(); ++i) {
            const Flags f = (*widths)[i];
            const std::string l = body.var->label(entry, f);
            codegen::cat(head, "    if (c->m == ", bit(f.m) ? "1" : "0", " && c->xf == ", bit(f.x) ? "1" : "0",
                         ") goto ", std::string_view(l), ";\n");
            body.used_labels.insert(l);
            dispatched = true;
        }
    }
    // A goto to the entry is needed when dispatch lines come first, or when the entry is not the
    // first block laid out (blocks go in address order).
    if (dispatched || layout.empty() || layout.front().label != entry_label) {
        codegen::cat(head, "    goto ", std::string_view(entry_label), ";\n");
        body.used_labels.insert(entry_label);
    }
    std::string text;
    text.reserve(head.size() + groups.size() + 16 * layout.size() + 2);
    text += head;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        // A label is written only when some goto names it; used_labels is complete because all
        // groups were written before.
        if (body.used_labels.count(layout[i].label)) codegen::cat(text, std::string_view(layout[i].label), ":\n");
        text.append(groups, begin, ends[i] - begin);
        begin = ends[i];
    }
    text += "}\n";
    return FunctionText{std::move(text), std::move(body.refs)};
}

namespace {

// Looks up the instructions of a block in an address-ordered map: they
// mostly follow one another there, so the entry after the last one found is
// tried before a search.
template <class Map>
class Lookup {
public:
    explicit Lookup(const Map& map) : map_(map), it_(map.end()) {}
    const typename Map::mapped_type& at(std::uint32_t key) {
        // The entry after the last one found is tried first; on a miss the map is searched again,
        // and a missing key aborts.
        if (it_ != map_.end() && ++it_ != map_.end() && it_->first == key) return it_->second;
        it_ = map_.find(key);
        if (it_ == map_.end()) std::abort();
        return it_->second;
    }

private:
    const Map& map_;
    typename Map::const_iterator it_;
};

// The register a wait loop reads and its width in bytes: a block that
// branches back to its own start on what it read from $2140-$2143, $4210 or
// $4212 (the SPC700's ports, the NMI flag, the blank and joypad status), and
// does nothing else but load, compare, test, mask and shift registers. Each
// register it changes is set within the block before it is read, so the
// state after a turn depends on the value read alone and a turn that reads
// what the last one read changes nothing (rt_wait counts such turns instead
// of running them). Nothing for any other block.
std::optional<std::pair<std::string, int>> wait_read(const Block& block, const std::vector<const Instr*>& instrs,
                                                     const std::vector<Flags>& widths) {
    using opcodes::code;
    const Instr& last = *instrs.back();
    // Only a block whose last instruction branches back to its own start can be a wait loop.
    if (last.flow().kind != FlowKind::Branch || last.flow().target != block.start) return std::nullopt;
    enum Reg { A = 1, X = 2, Y = 4 };
    struct Use {
        int reads, writes;
        bool x_width;  // the operand has the index registers' width
    };
    auto use_of = [](const Instr& ins) -> std::optional<Use> {
        switch (code(ins.mnemonic)) {
        case code("LDA"): return Use{0, A, false};
        case code("LDX"): return Use{0, X, true};
        case code("LDY"): return Use{0, Y, true};
        case code("CMP"): case code("BIT"): return Use{A, 0, false};
        case code("CPX"): return Use{X, 0, true};
        case code("CPY"): return Use{Y, 0, true};
        case code("AND"): case code("ORA"): case code("EOR"): return Use{A, A, false};
        case code("ASL"): case code("LSR"):
            if (ins.mode != Mode::Acc) return std::nullopt;
            return Use{A, A, false};
        case code("TAX"): return Use{A, X, false};
        case code("TAY"): return Use{A, Y, false};
        case code("TXA"): return Use{X, A, false};
        case code("TYA"): return Use{Y, A, false};
        case code("NOP"): return Use{0, 0, false};
        default: return std::nullopt;
        }
    };
    int written = 0;
    std::vector<Use> uses;
    // Every instruction but the branch must be one of the allowed kinds; `written` gathers every
    // register the block changes.
    for (std::size_t i = 0; i + 1 < instrs.size(); ++i) {
        auto u = use_of(*instrs[i]);
        if (!u) return std::nullopt;
        written |= u->writes;
        uses.push_back(*u);
    }
    std::optional<std::pair<std::string, int>> read;
    int set = 0;
    for (std::size_t i = 0; i < uses.size(); ++i) {
        const Instr& ins = *instrs[i];
        // Refuses a read of a register the block changes before this turn has set it: "TAX" ahead
        // of "LDA $4212" reads A, which the LDA changes, so A would carry over from the last turn.
        if ((uses[i].reads & written & ~set) != 0) return std::nullopt;
        set |= uses[i].writes;
        switch (ins.mode) {
        // Instructions without a memory operand need no further check.
        case Mode::Imp: case Mode::Acc: case Mode::ImmM: case Mode::ImmX: continue;
        case Mode::Abs: case Mode::Long: break;
        default: return std::nullopt;
        }
        const std::uint32_t off = ins.operand & 0xFFFF;
        const bool w8 = uses[i].x_width ? widths[i].x : widths[i].m;
        // A 16-bit read must start by 0x2142 so that both bytes lie in 0x2140-0x2143; an 8-bit one
        // may read 0x2143.
        const bool port = off >= 0x2140 && off <= (w8 ? 0x2143u : 0x2142u);
        // A second memory read, or a read of any other register, refuses the block.
        if (read || !(port || off == 0x4210 || off == 0x4212)) return std::nullopt;
        // A long address whose bank, its top bit ignored, is 0x40 or above is refused: 0x802140
        // passes, 0x7E2140 does not.
        if (ins.mode == Mode::Long && ((ins.operand >> 16) & 0x7F) >= 0x40) return std::nullopt;
        auto ea = codegen::ea(ins);
        if (!ea) return std::nullopt;
        // The width in bytes follows the operand's register: 1 for 8 bits, 2 for 16.
        read = std::pair<std::string, int>(std::move(ea->expr), w8 ? 1 : 2);
    }
    return read;
}

}  // namespace

Result<void> Emitter::block_lines(Body& body, const Block& block, const std::optional<std::string>& next,
                                  std::optional<Flags> copy, std::string& text) const {
    const Flags start = copy ? *copy : d_->flags.at(block.start);
    // 1 stands for 8 bits and 0 for 16, as rt_check_flags takes them.
    int m = bit(start.m), x = bit(start.x);
    if (!copy) {
        // A register whose width differs among the ways in is not checked.
        if (const auto more = d_->flag_conflicts.find(block.start); more != d_->flag_conflicts.end())
            for (Flags f : (*more).second) {
                // 2 marks a register whose width is not checked, as the DIGIT table below writes
                // it.
                if (f.m != start.m) m = 2;
                if (f.x != start.x) x = 2;
            }
    }
    std::vector<Flags> widths;
    if (copy) {
        auto along = chain(block, *copy);
        if (!along) return err(std::move(along).error());
        widths = std::move(*along);
        // The block's end and final widths, which target_label uses for every jump this block
        // makes.
        body.var->cur = {block.end(), widths.back()};
    } else {
        widths.reserve(block.instrs.size());
        Lookup flags(d_->flags);
        // The widths discovery recorded at each instruction, found through Lookup since the
        // addresses follow one another.
        for (std::uint32_t a : block.instrs) widths.push_back(flags.at(a));
    }

    codegen::Out out(text, "    ");
    constexpr std::string_view DIGIT[] = {"0", "1", "2"};
    // Every block starts with a tick and a check of the widths it was translated for.
    out.line("rt_tick(c);");
    out.line("rt_check_flags(c, 0x", codegen::Hex{block.start, 6}, ", ", DIGIT[m], ", ", DIGIT[x], ");");
    if (resume_ == block.start) out.line("rt_resume(c);");
    std::vector<codegen::Case> cases;
    // One case per dispatch successor, for the indirect jump or table return that ends the block.
    auto dispatch_cases = [&]() -> Result<void> {
        for (const auto& [to, kind] : block.succs) {
            if (kind != SuccKind::Dispatch) continue;
            auto j = jump(body, to);
            if (!j) return err(std::move(j).error());
            cases.push_back({to, std::move(*j)});
        }
        return success();
    };

    Lookup instrs(d_->instrs);
    std::optional<std::pair<std::string, int>> wait;
    // A wait loop is looked for only outside the resume block, in a block of more than one
    // instruction that branches back to its start and holds no guard.
    if (resume_ != block.start && block.instrs.size() > 1 &&
        instrs.at(block.instrs.back()).flow().target == block.start &&
        std::none_of(block.instrs.begin(), block.instrs.end(), [&](std::uint32_t a) { return guards_.contains(a); })) {
        std::vector<const Instr*> list;
        list.reserve(block.instrs.size());
        for (std::uint32_t a : block.instrs) list.push_back(&instrs.at(a));
        wait = wait_read(block, list, widths);
    }
    bool ended = false;
    for (std::size_t i = 0; i < block.instrs.size() && !ended; ++i) {
        const std::uint32_t a = block.instrs[i];
        const Instr& ins = instrs.at(a);
        const Flags f = widths[i];
        if (!guards_.empty())
            if (const auto guard = guards_.find(a); guard != guards_.end()) {
                auto line = guard_line(body, guard->second);
                if (!line) return err(std::move(line).error());
                out.line(std::string_view(*line));
            }
        // A comment line with the address and the disassembly of each instruction.
        TextOut& comment = out.open();
        comment += "// ";
        disasm::append_addr(comment, a);
        comment += ' ';
        ins.append_text(comment);
        out.close();
        // An immediate decoded for other widths would be emitted with an
        // operand of the wrong size: the bytes after it are other code.
        if ((ins.mode == Mode::ImmM || ins.mode == Mode::ImmX) &&
            ins.len != 1 + opcodes::operand_len(ins.mode, f))
            return err(fmt::format("{} is reached with {} and its operand was decoded for others",
                                   disasm::fmt_addr(a), WIDTHS));
        const Flow flow = ins.flow();
        Result<void> lines;
        switch (flow.kind) {
        case FlowKind::Call:
            // A direct call refers to its target, so the target is declared in the header.
            body.refs.insert(flow.target);
            lines = codegen::write_instr(out, ins, f, {});
            break;
        case FlowKind::IndirectCall: {
            std::vector<std::uint32_t> targets;
            if (const auto es = d_->edges.find(a); es != d_->edges.end())
                for (const Edge& e : (*es).second)
                    if (e.kind == EdgeKind::Dispatch && d_->instrs.contains(e.to)) targets.push_back(e.to);
            body.refs.insert(targets.begin(), targets.end());
            lines = codegen::write_instr(out, ins, f, targets);
            break;
        }
        case FlowKind::Branch: {
            auto j = jump(body, flow.target);
            if (!j) return err(std::move(j).error());
            // Only the loop's closing branch is wrapped in rt_wait, with the register read and its
            // width.
            if (wait && flow.target == block.start && i + 1 == block.instrs.size())
                out.line("if (", codegen::branch_condition(ins.mnemonic), ") { rt_wait(c, ",
                         std::string_view(wait->first), ", ", wait->second == 1 ? "1" : "2", "); ",
                         std::string_view(*j), " }");
            else
                out.line("if (", codegen::branch_condition(ins.mnemonic), ") { ", std::string_view(*j), " }");
            break;
        }
        case FlowKind::Jump: {
            auto j = jump(body, flow.target);
            if (!j) return err(std::move(j).error());
            out.line(std::string_view(*j));
            // A jump ends the block, so the loop stops and no fall-through follows.
            ended = true;
            break;
        }
        case FlowKind::IndirectJump:
            if (auto ok = dispatch_cases(); !ok) return err(std::move(ok).error());
            lines = codegen::write_indirect_jump(out, ins, cases);
            ended = true;
            break;
        case FlowKind::Return: {
            if (auto ok = dispatch_cases(); !ok) return err(std::move(ok).error());
            // A return with dispatch successors becomes a table return, one without them a plain
            // one.
            lines = cases.empty() ? codegen::write_return(out, ins) : codegen::write_table_return(out, ins, cases);
            ended = true;
            break;
        }
        case FlowKind::Stop:
            lines = codegen::write_instr(out, ins, f, {});
            ended = true;
            break;
        case FlowKind::Next:
            lines = codegen::write_instr(out, ins, f, {});
            break;
        }
        if (!lines) return lines;
    }
    if (ended) return success();

    const auto fall = std::find_if(block.succs.begin(), block.succs.end(),
                                   [](const auto& s) { return s.second == SuccKind::Fall; });
    if (fall == block.succs.end()) {
        // Code discovery did not go on after the last instruction.
        out.line("return;");
        return success();
    }
    if (body.blocks.count(fall->first)) {
        auto l = target_label(body, fall->first);
        if (!l) return err(std::move(l).error());
        // The group laid out next is that very block.
        if (next && *l == *next) return success();
    }
    // Otherwise a goto, or a tail jump when the fall lands on another function's entry.
    auto j = jump(body, fall->first);
    if (!j) return err(std::move(j).error());
    out.line(std::string_view(*j));
    return success();
}

Result<std::string> Emitter::target_label(const Body& body, std::uint32_t to) const {
    // Without copies every block has its plain label.
    if (!body.var) return codegen::label(to);
    const Variants& var = *body.var;
    std::optional<Flags> found;
    std::size_t n = 0;
    // First the ways out of the current block's end with its final widths: exactly one way to `to`
    // names the copy.
    if (const auto tr = d_->transitions.find(var.cur); tr != d_->transitions.end())
        for (const AddrFlags& t : (*tr).second)
            if (t.first == to) {
                found = t.second;
                ++n;
            }
    if (n == 1) return var.label(to, *found);
    n = 0;
    // Otherwise the copies of `to` itself: a start with only one copy leaves no choice.
    for (auto it = var.all.lower_bound({to, Flags{false, false}}); it != var.all.end() && it->first == to; ++it) {
        found = it->second;
        ++n;
    }
    if (n == 1) return var.label(to, *found);
    // More than one copy and no unique way there fail with the width fragment, which
    // plain_function takes as a width failure.
    return err(fmt::format("{} is reached with {} and the copy to jump to is not known", disasm::fmt_addr(to), WIDTHS));
}

Result<std::string> Emitter::jump(Body& body, std::uint32_t target) const {
    if (body.blocks.count(target)) {
        auto l = target_label(body, target);
        if (!l) return err(std::move(l).error());
        // The label is recorded as used, so function_text writes it.
        body.used_labels.insert(*l);
        std::string out;
        codegen::cat(out, "goto ", std::string_view(*l), ';');
        return out;
    }
    if (g_->functions.contains(target)) {
        body.refs.insert(target);
        std::string out;
        // Another function's entry is reached by a tail jump and recorded among the references.
        codegen::cat(out, "RT_JUMP(c, ", codegen::Name{target}, ");");
        return out;
    }
    // "which is not code" is the fragment classify maps to Cause::NotCode.
    return err(fmt::format("{} jumps to {}, which is not code", codegen::func_name(body.entry),
                           disasm::fmt_addr(target)));
}

Result<std::string> Emitter::guard_line(Body& body, const config::Hook& guard) const {
    std::string out;
    // A guard with a goto jumps there when it returns nonzero; without one it returns as an RTS,
    // or an RTL for HookReturn::Rtl, would.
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
    // The stub hands its own entry to rt_unsupported, so a call into an untranslated function
    // reaches the runtime at run time.
    return fmt::format("void {}(Cpu *c) {{\n    rt_unsupported(c, 0x{:06X});\n}}\n", codegen::func_name(entry), entry);
}

std::string banner_and_include(std::string_view header) {
    return fmt::format("{}\n#include \"{}\"\n", codegen::BANNER, header);
}

}  // namespace

FullOutput Emitter::generate_all() const {
    FullOutput out;
    std::set<std::uint32_t> referenced;
    // Every function is declared in the header, called or not.
    for (const auto& [entry, f] : g_->functions) referenced.insert(entry);
    // Each bank's functions are joined once their size is known: a whole
    // game's C is a hundred megabytes, and growing texts copies it again
    // and again.
    std::map<std::uint8_t, std::vector<std::string>> texts;
    for (const auto& [entry, f] : g_->functions) {
        auto text = function(entry);
        // A function goes into the bank file of its entry's bank byte.
        std::vector<std::string>& bank = texts[static_cast<std::uint8_t>(entry >> 16)];
        if (text) {
            bank.push_back(std::move(text->text));
            referenced.insert(text->refs.begin(), text->refs.end());
        } else {
            // A function that fails gets a stub and a record of its cause and message; the others
            // still go on.
            bank.push_back(stub(entry));
            const Cause cause = codegen::classify(text.error());
            out.unsupported.push_back(Unsupported{entry, cause, std::move(text).error()});
        }
    }
    for (auto& [bank, list] : texts) {
        const std::string head = banner_and_include("snes_funcs.h");
        std::size_t size = head.size();
        // One line feed before each function, as the loop below writes them.
        for (const std::string& t : list) size += 1 + t.size();
        std::string& joined = out.banks[bank];
        joined.reserve(size);
        joined += head;
        for (std::string& t : list) {
            joined += '\n';
            joined += t;
            // Each text is released as soon as it is copied, so the bank's texts and its joined
            // text are not all held at once.
            std::string().swap(t);
        }
    }
    out.functions = g_->functions.size();

    out.header = banner_and_include("snes_rt.h") + "\n";
    for (std::uint32_t a : referenced) {
        out.header += declaration(a);
        // An address that is referred to but is not a function is still declared, and listed in
        // `undefined`.
        if (!g_->functions.contains(a)) out.undefined.push_back(a);
    }
    for (const std::string& line : hook_calls()) out.header += line + "\n";
    out.header += "\nint snes_call_entry(Cpu *c, uint32_t addr);\nint snes_root_widths(uint32_t addr);\n";

    std::string& e = out.entry;
    e = banner_and_include("snes_funcs.h") + "\n";
    // A table searched by halves, not a switch: a compiler lays out a table
    // of thousands of rows at once, where it spends seconds on a switch of
    // as many cases (the entry file was the slowest file of a first build).
    e += "/* The functions by the address of their entry, ascending; the last row ends the table. */\n"
         "static const struct {\n"
         "    uint32_t addr;\n"
         "    void (*fn)(Cpu *c);\n"
         "} snes_entries[] = {\n";
    // The rows follow the order of the functions map; the binary search in the C below needs them
    // ascending.
    for (const auto& [entry, f] : g_->functions)
        e += fmt::format("    {{0x{:06X}, {}}},\n", entry, codegen::func_name(entry));
    // The last row's address is above any 24-bit address, so the search always ends on a row; an
    // address not found gives 0.
    e += "    {0xFFFFFFFF, 0}\n"
         "};\n\n"
         "/* Calls the function whose entry is `addr`; 0 if there is none. */\n"
         "int snes_call_entry(Cpu *c, uint32_t addr) {\n"
         "    size_t lo = 0, hi = sizeof snes_entries / sizeof snes_entries[0] - 1;\n"
         "    addr &= 0xFFFFFF;\n"
         "    while (lo < hi) {\n"
         "        size_t mid = lo + (hi - lo) / 2;\n"
         "        if (snes_entries[mid].addr < addr)\n"
         "            lo = mid + 1;\n"
         "        else\n"
         "            hi = mid;\n"
         "    }\n"
         "    if (snes_entries[lo].addr != addr) return 0;\n"
         "    snes_entries[lo].fn(c);\n"
         "    return 1;\n"
         "}\n\n";
    e += "/* The widths each root of the code was read with, as P's M and X bits (0x30: both 8-bit); -1 for an address "
         "that is no root. The runtime enters an interrupt handler with them. */\n"
         "int snes_root_widths(uint32_t addr) {\n"
         "    switch (addr & 0xFFFFFF) {\n";
    for (const auto& [addr, flags] : roots_)
        e += fmt::format("    case 0x{:06X}: return 0x{:02X};\n", addr, (flags.m ? 0x20 : 0) | (flags.x ? 0x10 : 0));
    e += "    default: return -1;\n"
         "    }\n"
         "}\n\n";
    e += options_c();
    // -1 when the profile gives no address for the sound effects' voices.
    const std::string mask = audio_sfx_mask_ ? fmt::format("{}", *audio_sfx_mask_) : "-1";
    e += "\n/* Where the driver keeps the voices of the sound effects (-1: nowhere); read directly when linked in one "
         "piece. */\n";
    e += fmt::format("const int snes_game_sfx_voice_mask = {};\n", mask);
    e += "\n/* Registers snes_call_entry and the options with the runtime (needed when it is a library of its own). */\n"
         "void snes_rt_module_init(void) {\n"
         "    snes_rt_register_entry(snes_call_entry);\n"
         "    snes_rt_register_widths(snes_root_widths);\n"
         "    snes_rt_register_options(snes_game_opts, snes_game_opt_count);\n";
    e += fmt::format("    snes_rt_register_audio({});\n}}\n", mask);
    return out;
}

std::string Emitter::options_c() const {
    std::string out = "/* Options of the game for the player (`[[option]]` of the profile). */\n";
    if (options_.empty()) {
        // An array of one zero row, since C allows no array of size 0; the count stays 0.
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
        // One names array per option, numbered by its index and named in the option's row below.
        out += fmt::format("static const char *const snes_game_opt_names_{}[] = {{{}}};\n", i, names);
    }
    out += "const GameOptDef snes_game_opts[] = {\n";
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const config::GameOption& o = options_[i];
        // Each row holds the key, the label, the count of names, the names array and the default.
        out += fmt::format("    {{{}, {}, {}, snes_game_opt_names_{}, {}}},\n", codegen::c_string(o.key),
                           codegen::c_string(o.label), o.names.size(), i, o.default_);
    }
    out += fmt::format("}};\nconst int snes_game_opt_count = {};\n", options_.size());
    return out;
}

Result<std::string> Emitter::generate(std::uint32_t entry, std::size_t depth) const {
    std::set<std::uint32_t> emitted, referenced;
    std::map<std::uint32_t, std::string> bodies;
    // Breadth first from the entry, each function with its distance in calls.
    std::deque<std::pair<std::uint32_t, std::size_t>> queue{{entry, 0}};
    while (!queue.empty()) {
        const auto [at, level] = queue.front();
        queue.pop_front();
        if (!emitted.insert(at).second) continue;
        auto text = function(at);
        if (!text) {
            // Only the entry's own failure is an error; a callee that fails has no body, though
            // its address is still declared.
            if (level == 0) return err(std::move(text).error());
            continue;  // a callee that cannot be translated is left out
        }
        referenced.insert(text->refs.begin(), text->refs.end());
        // Callees are followed only down to `depth` levels below the entry.
        if (level < depth)
            for (std::uint32_t r : text->refs) queue.emplace_back(r, level + 1);
        bodies.emplace(at, std::move(text->text));
    }
    // Every function tried is declared, whether or not its body was written.
    referenced.insert(emitted.begin(), emitted.end());

    std::string out = banner_and_include("snes_rt.h") + "\n";
    for (std::uint32_t a : referenced) out += declaration(a);
    for (const std::string& line : hook_calls()) out += line + "\n";
    // The bodies go out in address order, whatever order they were found in.
    for (const auto& [at, text] : bodies) out += "\n" + text;
    return out;
}

}  // namespace ostrel
