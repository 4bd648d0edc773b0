// The TinyCC offer: when a build is needed and no C compiler is found, the
// user may agree to fetch TinyCC 0.9.27 for 64-bit Windows, which is
// downloaded and checked (verified download), unpacked into the cache and
// kept there for later runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "build.hpp"
#include "reporter.hpp"

namespace ostrel::port {

// What is offered: the archive, its digest and size, and where the
// compiler lies in it.
struct TccDownload {
    std::string name;    // "TinyCC 0.9.27"
    std::string url;
    std::string sha256;  // 64 hexadecimal digits
    std::string exe;     // "tcc/tcc.exe"
    std::uint64_t size = 0;
};

// The record this build of the program carries: the archive's address,
// digest and size are settings of the build. Builds for systems that cannot
// run the archive's Windows programs, and builds not given its digest,
// carry none.
std::optional<TccDownload> tcc_download();

// What --download-compiler gets from a build that carries no record.
#ifdef _WIN32
inline constexpr std::string_view NO_DOWNLOAD_LINE =
    "--download-compiler: this build of vannic carries no compiler download.";
#else
inline constexpr std::string_view NO_DOWNLOAD_LINE =
    "--download-compiler: there is no compiler download on this system; install gcc or clang instead.";
#endif

// <cache>/toolchain, where the compiler is kept.
std::string toolchain_dir(const std::string& cache);

// The compiler an earlier download left: <cache>/toolchain/tcc/tcc.exe when
// it is there.
std::optional<std::string> cached_tcc(const std::string& cache, const std::string& exe = "tcc/tcc.exe");

// Offers the download (or, agreed beforehand, says what is fetched),
// downloads, checks and unpacks the archive, and gives the compiler; its
// failures go to the reporter as "error: ..." lines, and then, like a
// refusal, it gives none. Without a record it gives none at once (with
// NO_DOWNLOAD_LINE when the download was agreed beforehand).
std::optional<Compiler> offer_tcc(const std::string& cache, bool download_compiler, Reporter& reporter,
                                  const std::optional<TccDownload>& record = tcc_download());

}  // namespace ostrel::port
