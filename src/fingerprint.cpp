/*
 * Builds an eight-digit CRC-32 over the program version, the speed mode, the compiled runtime
 * texts, the generator's own module sources and a profile's TOML text and C files. piece ends
 * every input with a zero byte, so a change in where one input ends and the next begins also
 * changes the checksum. module_text joins each module's embedded header and source in a fixed
 * order, and that order is part of the result.
 */
#include "fingerprint.hpp"

#include <fmt/format.h>

#include "common/crc32.hpp"
#include "generate.hpp"

namespace ostrel::port {

// The generator's source files, made into texts at build time
// (cmake/EmbedTexts.cmake) from the files the program was built from.
extern const std::string_view CODEGEN_HPP, CODEGEN_CPP, DISCOVER_HPP, DISCOVER_CPP, GRAPH_HPP, GRAPH_CPP,
    DISASM_HPP, DISASM_CPP, OPCODES_HPP, OPCODES_CPP, CONFIG_HPP, CONFIG_CPP, GENERATE_HPP, GENERATE_CPP;

namespace {

// The runtime files the port's build does not compile.
bool compiled_by_the_build(const Source& file) {
    // Only these two runtime names are left out, so editing either file does not change the
    // fingerprint.
    return file.name != "snes_headless.c" && file.name != "build_play.bat";
}

void piece(Crc32& crc, std::string_view bytes) {
    crc.update(bytes.data(), bytes.size());
    const char zero = 0;
    // The zero separator makes "ab" then "c" hash differently from "a" then "bc".
    crc.update(&zero, 1);
}

}  // namespace

std::string module_text(std::size_t index) {
    const std::string_view files[MODULE_COUNT][2] = {
        {CODEGEN_HPP, CODEGEN_CPP}, {DISCOVER_HPP, DISCOVER_CPP}, {GRAPH_HPP, GRAPH_CPP},
        {DISASM_HPP, DISASM_CPP},   {OPCODES_HPP, OPCODES_CPP},   {CONFIG_HPP, CONFIG_CPP},
        {GENERATE_HPP, GENERATE_CPP},
    };
    // index must be below MODULE_COUNT; the array is indexed without a check.
    return std::string(files[index][0]) + std::string(files[index][1]);
}

std::string hex8(std::uint32_t value) { return fmt::format("{:08x}", value); }

std::string fingerprint(bool fast, const GameProfile& profile) {
    Crc32 crc;
    piece(crc, VERSION);
    piece(crc, fast ? "fast" : "full");
    for (const Source& file : generate::runtime_files())
        if (compiled_by_the_build(file)) piece(crc, file.text);
    for (std::size_t i = 0; i < MODULE_COUNT; ++i) piece(crc, module_text(i));
    piece(crc, profile.config);
    // Each file's name is hashed before its text, so renaming a file changes the fingerprint even
    // when its text stays the same.
    for (const Source& s : profile.sources) {
        piece(crc, s.name);
        piece(crc, s.text);
    }
    return hex8(crc.finish());
}

}  // namespace ostrel::port
