// Writes C programs made of the instruction translation, for the C compilers
// to check and run against snes_rt.h:
//   codegen_c matrix <out.c>            every translation, to compile
//   codegen_c runs <out.c>              the call protocol at run time
//   codegen_c vectors <dir> <out.c>     the single-instruction test vectors
// Exit codes: 0 written, 1 failure, 77 the vector folder is absent (skip).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "codegen.hpp"
#include "disasm.hpp"
#include "rom.hpp"

namespace {

using namespace ostrel;
using codegen::Lines;

// Flags are {m, x}, with true meaning 8 bits. The four pairs cover every width combination of the
// accumulator and the index registers.
constexpr Flags ALL_FLAGS[] = {{false, false}, {false, true}, {true, false}, {true, true}};

// {true, false} gives "m8x16".
std::string flags_suffix(Flags f) { return fmt::format("m{}x{}", f.m ? 8 : 16, f.x ? 8 : 16); }

// A LoROM image of banks 00 to `banks` - 1 holding the given bytes.
class Image {
public:
    // The unset bytes are 0xEA, the 65816 NOP, so a decode past the placed bytes meets NOPs.
    explicit Image(std::uint32_t banks) : bytes_(banks * 0x8000, 0xEA) {}
    void put(std::uint32_t addr, std::vector<std::uint8_t> bytes) {
        // Index = (bank << 15) + (offset & 0x7FFF) + i, for example 0x108000 gives 0x80000. Bytes
        // past offset FFFF run on into the next bank's slot. at() throws once the index passes the
        // image.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes_.at(((addr >> 16) << 15) + (addr & 0x7FFF) + i) = bytes[i];
    }
    Rom rom() const { return Rom::from_bytes(bytes_).value(); }

private:
    std::vector<std::uint8_t> bytes_;
};

void indent(std::string& out, const Lines& lines) {
    for (const auto& l : lines) out += "    " + l + "\n";
}

// The stream is checked after close(), so a failure while flushing is also reported.
bool write_text(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    f.close();
    if (!f) {
        std::cerr << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

// One prototype per referenced address, emitted before any body, so a body may call or tail-jump
// to a function defined later.
std::string declarations(const std::set<std::uint32_t>& refs) {
    std::string out;
    for (std::uint32_t r : refs) out += fmt::format("void {}(Cpu *c);\n", codegen::func_name(r));
    return out;
}

// ---- every translation ----

// One function per opcode and widths, with the return and dispatch groups of
// the block ends, so that every rt_ and bus_ name the translation can emit
// meets the compiler.
int matrix(const std::string& out_path) {
    Image image(1);
    std::string bodies;
    std::set<std::uint32_t> refs;
    // Call targets given to instr_lines for indirect calls.
    const std::vector<std::uint32_t> targets{0x008010, 0x008020};
    // 8010 resolves to a local label, which `function` appends when `label` is true. 8020 resolves
    // to a tail jump to f_00_8020, which is why 0x008020 joins refs wherever these cases are used.
    const std::vector<codegen::Case> cases{{0x008010, "goto L_00_8010;"},
                                           {0x008020, codegen::tail_jump("f_00_8020")}};
    // Each body gets its own prototype. (void)c keeps the parameter used when the lines never
    // touch it.
    auto function = [&](const std::string& name, const std::string& comment, const Lines& lines, bool label) {
        bodies += fmt::format("\n/* {} */\nvoid {}(Cpu *c);\nvoid {}(Cpu *c) {{\n    (void)c;\n", comment, name, name);
        indent(bodies, lines);
        if (label) bodies += "L_00_8010:\n    return;\n";
        bodies += "}\n";
    };
    int translated = 0;
    for (int op = 0; op < 256; ++op) {
        // Gives every opcode three operand bytes, the most a 65816 instruction takes.
        image.put(0x008000, {static_cast<std::uint8_t>(op), 0x34, 0x12, 0x7E});
        const Rom rom = image.rom();
        for (Flags f : ALL_FLAGS) {
            const Instr ins = *disasm::decode(rom, 0x008000, f);
            const Flow flow = ins.flow();
            const std::string name = fmt::format("t_{:02X}_{}", op, flags_suffix(f));
            // An instruction that instr_lines translates on its own gets one function. A direct
            // call declares its target, and an indirect call may reach either target. The other
            // opcodes are block ends.
            if (auto lines = codegen::instr_lines(ins, f, targets)) {
                if (flow.kind == FlowKind::Call) refs.insert(flow.target);
                if (flow.kind == FlowKind::IndirectCall) refs.insert(targets.begin(), targets.end());
                function(name, ins.text(), *lines, false);
                ++translated;
                continue;
            }
            // A return gets its plain form and, where codegen accepts the cases, a second form
            // with a table.
            if (flow.kind == FlowKind::Return) {
                function(name, ins.text(), codegen::return_lines(ins).value(), false);
                if (auto table = codegen::table_return_lines(ins, cases)) {
                    function(name + "_table", ins.text() + " with a table", *table, true);
                    refs.insert(0x008020);
                }
            } else if (flow.kind == FlowKind::IndirectJump) {
                function(name, ins.text(), codegen::indirect_jump_lines(ins, cases).value(), true);
                refs.insert(0x008020);
            }
        }
    }
    std::string text = "/* Every instruction translation, compiled against snes_rt.h. */\n#include \"snes_rt.h\"\n\n";
    text += declarations(refs) + bodies;
    // Counts only what instr_lines translated, not the block ends.
    std::cout << translated << " translations\n";
    return write_text(out_path, text) ? 0 : 1;
}

// ---- the call protocol at run time ----

// A function of a scenario: decoded straight from its entry to its first
// return, jump or stop; a conditional branch becomes a goto to a label
// further down, tables and call targets come from the scenario.
struct Program {
    // 0x20 banks (1 MiB) hold every scenario bank, 10 to 17.
    Image image{0x20};
    // Return or indirect-jump site → the known destinations, each as a tail jump.
    std::map<std::uint32_t, std::vector<codegen::Case>> cases;
    // Indirect-call site → the functions it may call.
    std::map<std::uint32_t, std::vector<std::uint32_t>> targets;
    // Every address that gets a C function, named by codegen::func_name.
    std::vector<std::uint32_t> entries;

    void put(std::uint32_t addr, std::vector<std::uint8_t> bytes) { image.put(addr, std::move(bytes)); }
    void table(std::uint32_t site, std::vector<std::uint32_t> to) {
        for (std::uint32_t t : to) cases[site].push_back({t, codegen::tail_jump(codegen::func_name(t))});
    }

    // Appends declarations and bodies to `out`. It returns the first translation error, or
    // nullopt. Every instruction is decoded with Flags::RESET.
    std::optional<std::string> text(std::string& out) const {
        const Rom rom = image.rom();
        // Entries are declared even when nothing calls them, since the harness calls them by name.
        std::set<std::uint32_t> refs(entries.begin(), entries.end());
        std::string bodies;
        for (std::uint32_t entry : entries) {
            // A label is written only when the walk reaches its address after a BEQ has asked for
            // it, so a branch target must lie further down.
            std::set<std::uint32_t> labels;
            std::string body;
            std::uint32_t addr = entry;
            for (;;) {
                const Instr ins = *disasm::decode(rom, addr, Flags::RESET);
                const Flow flow = ins.flow();
                if (labels.count(addr)) body += fmt::format("L_{:02X}_{:04X}:\n", addr >> 16, addr & 0xFFFF);
                body += fmt::format("    // {} {}\n", disasm::fmt_addr(addr), ins.text());
                Result<Lines> lines = Lines{};
                const auto c = cases.find(addr);
                if (flow.kind == FlowKind::Branch) {
                    if (ins.mnemonic != "BEQ") return "only BEQ branches here";
                    labels.insert(flow.target);
                    // BEQ is taken when the Z flag is set.
                    lines = Lines{fmt::format("if (c->z) {{ goto L_{:02X}_{:04X}; }}", flow.target >> 16,
                                              flow.target & 0xFFFF)};
                } else if (flow.kind == FlowKind::Return) {
                    // A return site with cases gets the table form, and any other return gets the
                    // plain one.
                    lines = c != cases.end() ? codegen::table_return_lines(ins, c->second) : codegen::return_lines(ins);
                } else if (flow.kind == FlowKind::IndirectJump) {
                    lines = codegen::indirect_jump_lines(ins, c != cases.end() ? c->second : std::vector<codegen::Case>{});
                } else {
                    const auto t = targets.find(addr);
                    // A call continues the walk, because the callee returns into this body. Its
                    // target needs a declaration.
                    lines = codegen::instr_lines(ins, Flags::RESET, t != targets.end() ? t->second : std::vector<std::uint32_t>{});
                    if (flow.kind == FlowKind::Call) refs.insert(flow.target);
                }
                if (!lines) return lines.error();
                indent(body, *lines);
                // These kinds leave the function, so nothing after them belongs to this body.
                if (flow.kind == FlowKind::Return || flow.kind == FlowKind::IndirectJump || flow.kind == FlowKind::Jump ||
                    flow.kind == FlowKind::Stop)
                    break;
                // The next address wraps within the bank: 0x10FFFF + 1 gives 0x100000.
                addr = (addr & 0xFF0000) | ((addr + ins.len) & 0xFFFF);
            }
            bodies += fmt::format("\nvoid {}(Cpu *c) {{\n{}}}\n", codegen::func_name(entry), body);
        }
        out += declarations(refs) + bodies;
        return std::nullopt;
    }
};

// rt_unresolved counts the destinations no table knows and keeps the last site and target. reset()
// also clears that count between scenarios.
const char* RUNS_HARNESS = R"(
static int unresolved;
static uint32_t unresolved_site, unresolved_target;
void rt_unresolved(Cpu *c, uint32_t site, uint32_t target) {
    (void)c;
    unresolved++;
    unresolved_site = site;
    unresolved_target = target;
}

static void reset(Cpu *c) {
    flat_reset(c);
    unresolved = 0;
}
)";

// S starts at 0x01FF: an RTS pulls 0x0200 and 0x0201 and leaves 0x0201. In scenario 13, X = 2
// reads a zero word from the table at 8102, so the unknown target is 13:0000.
const char* RUNS_MAIN = R"(
int main(void) {
    Cpu c;
    mem = calloc(1, 1u << 24);
    if (!mem) return 2;

    /* A callee that drops its return address unwinds the function between. */
    reset(&c);
    rt_call(&c, f_10_8000);
    CHECK("skipped frame: outer code ran", mem[0x10], 0x11);
    CHECK("skipped frame: middle code did not", mem[0x11], 0);
    CHECK("skipped frame: S", c.s, 0x0201);

    /* Same stack height, other address: not the expected return. */
    reset(&c);
    rt_call(&c, f_11_8000);
    CHECK("other address: caller stopped", mem[0x10], 0);
    CHECK("other address: ret", c.ret, 0x8FFF);
    CHECK("other address: S", c.s, 0x01FF);

    /* What RTS and RTL pull. */
    reset(&c);
    mem[0x0200] = 0x34;
    mem[0x0201] = 0x12;
    rt_call(&c, f_12_8000);
    CHECK("RTS ret", c.ret, 0x1234);
    CHECK("RTS S", c.s, 0x0201);
    reset(&c);
    mem[0x0200] = 0x34;
    mem[0x0201] = 0x12;
    mem[0x0202] = 0x7E;
    rt_call(&c, f_12_8010);
    CHECK("RTL ret", c.ret, 0x1234);
    CHECK("RTL S", c.s, 0x0202);

    /* JMP (a,X) through a table in the program bank. */
    reset(&c);
    mem[0x138100] = 0x10;
    mem[0x138101] = 0x80;
    mem[0x138102] = 0x20;
    mem[0x138103] = 0x80;
    rt_call(&c, f_13_8000);
    CHECK("jump table: second entry ran", mem[0x20], 0x20);
    CHECK("jump table: nothing unresolved", unresolved, 0);
    reset(&c);
    mem[0x138100] = 0x10;
    mem[0x138101] = 0x80;
    rt_call(&c, f_13_8000);
    CHECK("jump table: unknown entry", unresolved, 1);
    CHECK("jump table: site", unresolved_site, 0x138002);
    CHECK("jump table: target", unresolved_target, 0x130000);
    CHECK("jump table: nothing ran", mem[0x20], 0);

    /* JSR (a,X): the callee returns into the caller, which goes on to its RTS. */
    reset(&c);
    mem[0x148100] = 0x10;
    mem[0x148101] = 0x80;
    rt_call(&c, f_14_8000);
    CHECK("call table: callee ran", mem[0x12], 0x33);
    CHECK("call table: caller went on", mem[0x13], 0x44);
    CHECK("call table: S", c.s, 0x0201);
    reset(&c);
    mem[0x148100] = 0x00;
    mem[0x148101] = 0x90;
    rt_call(&c, f_14_8000);
    CHECK("call table: unknown entry", unresolved, 1);
    CHECK("call table: site", unresolved_site, 0x148000);
    CHECK("call table: target", unresolved_target, 0x149000);
    CHECK("call table: the return check leaves", mem[0x13], 0);
    CHECK("call table: the pushed address stays", c.s, 0x01FD);

    /* RTS through pushed addresses, and the same RTS as a plain return. */
    reset(&c);
    mem[0x10] = 1;
    rt_call(&c, f_15_8000);
    CHECK("pushed RTS: table target ran", mem[0x14], 0x55);
    CHECK("pushed RTS: caller went on", mem[0x13], 0x44);
    CHECK("pushed RTS: S", c.s, 0x0201);
    reset(&c);
    rt_call(&c, f_15_8000);
    CHECK("plain RTS: no table target", mem[0x14], 0);
    CHECK("plain RTS: caller went on", mem[0x13], 0x44);
    CHECK("plain RTS: S", c.s, 0x0201);

    /* RTL through pushed long addresses: the bank comes from the stack. */
    reset(&c);
    mem[0x10] = 1;
    rt_call(&c, f_16_8000);
    CHECK("pushed RTL: table target in its bank ran", mem[0x14], 0x55);
    CHECK("pushed RTL: caller went on", mem[0x13], 0x44);
    CHECK("pushed RTL: S", c.s, 0x0201);
    reset(&c);
    rt_call(&c, f_16_8000);
    CHECK("plain RTL: no table target", mem[0x14], 0);
    CHECK("plain RTL: caller went on", mem[0x13], 0x44);
    CHECK("plain RTL: S", c.s, 0x0201);

    free(mem);
    return check_result();
}
)";

int runs(const std::string& out_path) {
    Program p;
    // 10: a callee that pulls its return address skips its caller's rest.
    p.put(0x108000, {0x20, 0x10, 0x80, 0xA9, 0x11, 0x85, 0x10, 0x60});
    p.put(0x108010, {0x20, 0x20, 0x80, 0xA9, 0x22, 0x85, 0x11, 0x60});
    p.put(0x108020, {0x68, 0x68, 0x60});
    // 11: a callee that returns at the same height to another address.
    p.put(0x118000, {0x20, 0x10, 0x80, 0xA9, 0x11, 0x85, 0x10, 0x60});
    // PLA; PLA; PEA $8FFF; RTS: the stack is back at the same height, but the return address is
    // 8FFF, not the caller's.
    p.put(0x118010, {0x68, 0x68, 0xF4, 0xFF, 0x8F, 0x60});
    // 12: RTS and RTL alone.
    p.put(0x128000, {0x60});
    p.put(0x128010, {0x6B});
    // 13: LDX #$02 ; JMP ($8100,X) over the functions 8010 and 8020.
    p.put(0x138000, {0xA2, 0x02, 0x7C, 0x00, 0x81});
    p.put(0x138010, {0xA9, 0x10, 0x85, 0x20, 0x60});
    p.put(0x138020, {0xA9, 0x20, 0x85, 0x20, 0x60});
    // The JMP is at 0x138002, after the two-byte LDX.
    p.table(0x138002, {0x138010, 0x138020});
    // 14: JSR ($8100,X) ; LDA #$44 ; STA $13 ; RTS with the callee 8010.
    p.put(0x148000, {0xFC, 0x00, 0x81, 0xA9, 0x44, 0x85, 0x13, 0x60});
    p.put(0x148010, {0xA9, 0x33, 0x85, 0x12, 0x60});
    // JSR ($8100,X) is at 0x148000 and may call 148010. A table word of 0x9000 is then unknown.
    p.targets[0x148000] = {0x148010};
    // 15: JSR $8010 ; LDA #$44 ; STA $13 ; RTS, where 8010 pushes 802F when
    // $10 is not zero and its RTS has the table 8030.
    p.put(0x158000, {0x20, 0x10, 0x80, 0xA9, 0x44, 0x85, 0x13, 0x60});
    // LDA $10; BEQ to 801A; LDA #$80; PHA; LDA #$2F; PHA; RTS. The RTS at 801A pulls 802F and goes
    // to 8030, or returns normally when $10 is zero.
    p.put(0x158010, {0xA5, 0x10, 0xF0, 0x06, 0xA9, 0x80, 0x48, 0xA9, 0x2F, 0x48, 0x60});
    p.put(0x158030, {0xA9, 0x55, 0x85, 0x14, 0x60});
    p.table(0x15801A, {0x158030});
    // 16: the same with JSL and an RTL whose table target is in bank 17.
    p.put(0x168000, {0x22, 0x10, 0x80, 0x16, 0xA9, 0x44, 0x85, 0x13, 0x60});
    // As 15, but with JSL and an extra PHA of 0x17 before 80 and 2F. The RTL at 801D pulls 17:802F
    // and goes to 17:8030.
    p.put(0x168010, {0xA5, 0x10, 0xF0, 0x09, 0xA9, 0x17, 0x48, 0xA9, 0x80, 0x48, 0xA9, 0x2F, 0x48, 0x6B});
    p.put(0x178030, {0xA9, 0x55, 0x85, 0x14, 0x6B});
    p.table(0x16801D, {0x178030});
    // 178030 must be an entry, because the table's tail jump names its function.
    p.entries = {0x108000, 0x108010, 0x108020, 0x118000, 0x118010, 0x128000, 0x128010, 0x138000, 0x138010,
                 0x138020, 0x148000, 0x148010, 0x158000, 0x158010, 0x158030, 0x168000, 0x168010, 0x178030};

    std::string text =
        "/* The call protocol of generated functions at run time. */\n"
        "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n\n#include \"snes_rt.h\"\n#include \"c_check.h\"\n"
        "#include \"flat_bus.h\"\n";
    text += RUNS_HARNESS;
    text += "\n";
    // The scenario functions go between the harness and main, which calls them.
    if (auto e = p.text(text)) {
        std::cerr << *e << "\n";
        return 1;
    }
    text += RUNS_MAIN;
    return write_text(out_path, text) ? 0 : 1;
}

// ---- single-instruction test vectors ----

// Limits of the model that the vectors meet, each skipped by name:
// - There is no program counter or program bank in the CPU record (a
//   position in the program is a position in the C), so pc and pbr are not
//   compared.
// - The stack is not confined to page 1 in emulation mode: S is set to page 1
//   as on hardware, and a case whose stack access leaves page 1 is skipped
//   (checked when it runs, in the C).
// - The direct page is not wrapped at 8 bits in emulation mode: emulation
//   cases of direct-page modes with the low byte of D zero are skipped.
// - Instructions that end a block (branches, jumps, returns) are the block
//   emitter's: their cases are skipped.
bool dp_mode(Mode m) {
    // The direct-page modes, skipped in emulation when the low byte of D is zero.
    switch (m) {
    case Mode::Dp:
    case Mode::DpX:
    case Mode::DpY:
    case Mode::DpInd:
    case Mode::DpIndX:
    case Mode::DpIndY:
    case Mode::DpIndLong:
    case Mode::DpIndLongY:
        return true;
    default:
        return false;
    }
}

// Every write is counted, but only the first 64 addresses are kept. The stop calls only count, so
// that an instruction can end without leaving the C function.
const char* VECTORS_HARNESS = R"(
static uint8_t *mem;
static uint32_t written[64];
static int nwritten;
uint8_t bus_read8(uint32_t addr) { return mem[addr & 0xFFFFFF]; }
void bus_write8(uint32_t addr, uint8_t value) {
    mem[addr & 0xFFFFFF] = value;
    if (nwritten < 64) written[nwritten] = addr & 0xFFFFFF;
    nwritten++;
}
void rt_wdm(Cpu *c) { (void)c; }
static int stopped;
void rt_wai(Cpu *c) { (void)c; stopped++; }
void rt_brk(Cpu *c) { (void)c; stopped++; }
void rt_cop(Cpu *c) { (void)c; stopped++; }
void rt_stp(Cpu *c) { (void)c; stopped++; }

typedef struct { uint32_t addr; uint8_t value; } Byte;
typedef struct {
    uint16_t a, x, y, s, d;
    uint8_t db, p, e;
} State;
typedef struct {
    int file;
    const char *name;
    void (*run)(Cpu *);
    const char *error;
    State in, out;
    int ram, nram, fram, nfram;
} Case;
)";

// Each case loads its RAM, sets the registers and runs. The first register that differs is
// reported, then any final byte, then any written address that the final list does not name. The
// first three mismatches of each file are printed. Every byte loaded, expected or written is set
// back to zero afterwards, so the next case starts from a zeroed memory.
const char* VECTORS_MAIN = R"(
static int in_final(const Case *k, uint32_t addr) {
    int i;
    for (i = 0; i < k->nfram; i++)
        if (final_ram[k->fram + i].addr == addr) return 1;
    return 0;
}

int main(void) {
    int f, i, total = 0, skipped_stack = 0;
    int bad[NFILES] = {0}, count[NFILES] = {0}, skip[NFILES] = {0};
    mem = calloc(1, 1u << 24);
    if (!mem) return 2;
    for (i = 0; i < NCASES; i++) {
        const Case *k = &cases[i];
        Cpu c;
        char why[200] = "";
        int j;
        count[k->file]++;
        for (j = 0; j < k->nram; j++) mem[init_ram[k->ram + j].addr] = init_ram[k->ram + j].value;
        memset(&c, 0, sizeof c);
        c.a = k->in.a;
        c.x = k->in.x;
        c.y = k->in.y;
        c.d = k->in.d;
        c.db = k->in.db;
        c.e = k->in.e;
        /* On hardware S is in page 1 in emulation mode. */
        c.s = k->in.e ? (uint16_t)(0x100 | (k->in.s & 0xFF)) : k->in.s;
        c.m = 1;
        c.xf = 1;
        rt_set_p(&c, k->in.p);
        c.ret = RT_NO_RET;
        nwritten = 0;
        stopped = 0;
        if (!k->run) {
            snprintf(why, sizeof why, "not translated: %s", k->error);
        } else {
            k->run(&c);
            if (k->in.e && c.e && (c.s >> 8) != 1) {
                skip[k->file]++;
                skipped_stack++;
                goto clean;
            }
            if (c.a != k->out.a) snprintf(why, sizeof why, "A %04X, expected %04X", c.a, k->out.a);
            else if (c.x != k->out.x) snprintf(why, sizeof why, "X %04X, expected %04X", c.x, k->out.x);
            else if (c.y != k->out.y) snprintf(why, sizeof why, "Y %04X, expected %04X", c.y, k->out.y);
            else if (c.s != k->out.s) snprintf(why, sizeof why, "S %04X, expected %04X", c.s, k->out.s);
            else if (c.d != k->out.d) snprintf(why, sizeof why, "D %04X, expected %04X", c.d, k->out.d);
            else if (c.db != k->out.db) snprintf(why, sizeof why, "DB %02X, expected %02X", c.db, k->out.db);
            else if (rt_get_p(&c) != k->out.p) snprintf(why, sizeof why, "P %02X, expected %02X", rt_get_p(&c), k->out.p);
            else if (c.e != k->out.e) snprintf(why, sizeof why, "E %d, expected %d", c.e, k->out.e);
            for (j = 0; !why[0] && j < k->nfram; j++) {
                const Byte *b = &final_ram[k->fram + j];
                if (mem[b->addr] != b->value)
                    snprintf(why, sizeof why, "memory %06X is %02X, expected %02X", (unsigned)b->addr, mem[b->addr], b->value);
            }
            for (j = 0; !why[0] && j < nwritten && j < 64; j++)
                if (!in_final(k, written[j])) snprintf(why, sizeof why, "wrote %06X, which no final byte names", (unsigned)written[j]);
        }
        if (why[0]) {
            if (bad[k->file] < 3) printf("mismatch %s: %s\n", k->name, why);
            bad[k->file]++;
            total++;
        }
    clean:
        for (j = 0; j < k->nram; j++) mem[init_ram[k->ram + j].addr] = 0;
        for (j = 0; j < k->nfram; j++) mem[final_ram[k->fram + j].addr] = 0;
        for (j = 0; j < nwritten && j < 64; j++) mem[written[j]] = 0;
    }
    for (f = 0; f < NFILES; f++)
        printf("%s: %d cases, %d mismatches, %d skipped (stack left page 1)\n", files[f], count[f], bad[f], skip[f]);
    printf("%d cases, %d mismatches, %d skipped because the stack left page 1\n", NCASES, total, skipped_stack);
    free(mem);
    return total ? 1 : 0;
}
)";

// Only quotes and backslashes are escaped, and every other character passes through as is.
std::string c_string(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        if (ch == '"' || ch == '\\') out += '\\';
        out += ch;
    }
    return out + "\"";
}

int vectors(const std::string& dir, const std::string& out_path) {
    namespace fs = std::filesystem;
    // Exit code 77 (skip) when the folder is missing or holds no .jsonl files.
    if (!fs::is_directory(dir)) {
        std::cout << "no test vectors at " << dir << "\n";
        return 77;
    }
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".jsonl") files.push_back(e.path().filename().string());
    // Sorted, so the file indices in the table, and the output, do not depend on the directory
    // order.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::cout << "no test vectors in " << dir << "\n";
        return 77;
    }

    Image image(1);
    // Cases whose translation is the same text share one v_N function.
    std::map<std::string, int> functions;  // body -> index
    std::string bodies, init_ram, final_ram, table, file_names;
    int nram = 0, nfram = 0, ncases = 0;
    std::map<std::string, int> skipped;
    // The order follows State: a, x, y, s, d, db, p, e. JSON "dbr" fills db.
    auto state = [](const nlohmann::json& s) {
        return fmt::format("{{{}, {}, {}, {}, {}, {}, {}, {}}}", s["a"].get<int>(), s["x"].get<int>(), s["y"].get<int>(),
                           s["s"].get<int>(), s["d"].get<int>(), s["dbr"].get<int>(), s["p"].get<int>(),
                           s["e"].get<int>());
    };
    for (std::size_t fi = 0; fi < files.size(); ++fi) {
        // Drops ".jsonl", its six characters.
        const std::string stem = files[fi].substr(0, files[fi].size() - 6);
        file_names += fmt::format("{}, ", c_string(stem));
        std::ifstream in(fs::path(dir) / files[fi]);
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            const auto t = nlohmann::json::parse(line);
            const auto& init = t["initial"];
            const auto& fin = t["final"];
            const bool e = init["e"].get<int>() != 0;
            const int p = init["p"].get<int>();
            // Emulation forces 8-bit m and x. Otherwise P bit 0x20 is M and bit 0x10 is X.
            const Flags f{e || (p & 0x20) != 0, e || (p & 0x10) != 0};
            std::map<std::uint32_t, std::uint8_t> ram;
            for (const auto& b : init["ram"]) ram[b[0].get<std::uint32_t>()] = b[1].get<std::uint8_t>();
            const std::uint32_t pbr = init["pbr"].get<std::uint32_t>(), pc = init["pc"].get<std::uint32_t>();
            std::vector<std::uint8_t> bytes;
            // The opcode and up to three operand bytes at pbr:pc, with pc wrapping within the
            // bank. A byte missing from the case reads as 0.
            for (std::uint32_t i = 0; i < 4; ++i) bytes.push_back(ram[pbr << 16 | ((pc + i) & 0xFFFF)]);
            image.put(0x008000, bytes);
            Instr ins = *disasm::decode(image.rom(), 0x008000, f);
            // Decoded at 00:8000 and then moved to the case's real address, so address-relative
            // parts use that position.
            ins.addr = pbr << 16 | pc;
            const FlowKind k = ins.flow().kind;
            if (k == FlowKind::Branch || k == FlowKind::Jump || k == FlowKind::IndirectJump || k == FlowKind::Return) {
                skipped["block end"]++;
                continue;
            }
            if (e && dp_mode(ins.mode) && (init["d"].get<int>() & 0xFF) == 0) {
                skipped["emulation direct page"]++;
                continue;
            }
            // "0" is a null pointer in the C table. A null run makes main report the error as "not
            // translated".
            std::string run = "0", error = "0";
            auto lines = codegen::instr_lines(ins, f, {});
            if (lines) {
                std::string body;
                indent(body, *lines);
                // emplace keeps the first index for a body seen before, and `fresh` is false then.
                auto [it, fresh] = functions.emplace(body, static_cast<int>(functions.size()));
                if (fresh) bodies += fmt::format("static void v_{}(Cpu *c) {{\n    /* {} */\n    (void)c;\n{}}}\n", it->second, ins.text(), body);
                run = fmt::format("v_{}", it->second);
            } else {
                error = c_string(lines.error());
            }
            // Where this case's bytes start in init_ram and final_ram. The counts follow once its
            // bytes are added.
            const int ram_from = nram, fram_from = nfram;
            for (const auto& [a, v] : ram) {
                init_ram += fmt::format("{{0x{:06X}, {}}},\n", a, v);
                ++nram;
            }
            for (const auto& b : fin["ram"]) {
                final_ram += fmt::format("{{0x{:06X}, {}}},\n", b[0].get<std::uint32_t>(), b[1].get<int>());
                ++nfram;
            }
            // The fields are in Case order: file, name, run, error, in, out, then the start and
            // count of the initial and final bytes.
            table += fmt::format("{{{}, {}, {}, {}, {}, {}, {}, {}, {}, {}}},\n", fi, c_string(t["name"].get<std::string>()),
                                 run, error, state(init), state(fin), ram_from, nram - ram_from, fram_from, nfram - fram_from);
            ++ncases;
        }
    }
    for (const auto& [why, n] : skipped) std::cout << "skipped " << n << " cases: " << why << "\n";
    std::cout << ncases << " cases, " << functions.size() << " distinct translations\n";

    std::string text =
        "/* The translation of single-instruction test vectors, run against a flat memory. */\n"
        "#include <stdio.h>\n#include <stdlib.h>\n#include <string.h>\n\n#include \"snes_rt.h\"\n";
    text += VECTORS_HARNESS;
    text += fmt::format("\n#define NFILES {}\n#define NCASES {}\n", files.size(), ncases);
    text += "static const char *const files[] = {" + file_names + "};\n";
    // The trailing {0, 0} keeps the array from being empty when no case has bytes.
    text += "static const Byte init_ram[] = {\n" + init_ram + "{0, 0}};\n";
    text += "static const Byte final_ram[] = {\n" + final_ram + "{0, 0}};\n\n";
    text += bodies;
    text += "\nstatic const Case cases[] = {\n" + table + "};\n";
    text += VECTORS_MAIN;
    return write_text(out_path, text) ? 0 : 1;
}

}  // namespace

// Exit code 2 for a command line that fits none of the three forms.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "matrix") return matrix(args[1]);
    if (args.size() == 2 && args[0] == "runs") return runs(args[1]);
    if (args.size() == 3 && args[0] == "vectors") return vectors(args[1], args[2]);
    std::cerr << "usage: codegen_c matrix <out.c> | runs <out.c> | vectors <dir> <out.c>\n";
    return 2;
}
