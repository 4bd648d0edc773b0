/*
 * Finds, offers and fetches TinyCC into <cache>/toolchain. offer_tcc either asks the reporter or,
 * when the download was agreed beforehand, only announces it, and then calls fetch. fetch makes
 * the folders, locks toolchain/lock and reuses a compiler already unpacked. Otherwise it downloads
 * the verified archive to compiler.zip, unpacks it with tar, deletes the archive and checks that
 * the executable is there. A record exists only in Windows builds given all three settings.
 */
#include "tinycc.hpp"

#include <fmt/format.h>

#include "cache.hpp"
#include "common/paths.hpp"
#include "common/text.hpp"
#include "download.hpp"
#include "platform/platform.hpp"

namespace ostrel::port {

namespace {

// Turns the record's '/'-separated path into one using path::separator; with '\\' as separator,
// "tcc/tcc.exe" becomes "tcc\\tcc.exe".
std::string native(std::string_view relative) {
    std::string p(relative);
    for (char& c : p)
        if (c == '/') c = path::separator;
    return p;
}

// Steps 4 to 7 of the offer: the folder, the download, the unpacking and
// the compiler, or the text of the failure. Two runs that both need the
// compiler take turns: the second finds what the first unpacked.
Result<std::string> fetch(const std::string& cache, const TccDownload& record) {
    if (auto made = make_cache_folder(cache); !made) return err(platform::path_error(cache, made.error()));
    const std::string folder = toolchain_dir(cache);
    if (auto made = platform::create_dirs(folder); !made) return err(platform::path_error(folder, made.error()));
    // The lock object lives to the end of fetch. Checking the cache only after taking it lets a
    // second run reuse the first run's unpack instead of downloading again.
    auto lock = platform::FileLock::lock(path::join(folder, "lock"));
    if (!lock) return err(platform::path_error(path::join(folder, "lock"), lock.error()));
    if (auto ready = cached_tcc(cache, record.exe)) return *ready;
    const std::string archive = path::join(folder, "compiler.zip");
    if (auto fetched = download::download_verified(record.url, record.sha256, archive); !fetched)
        return err(std::move(fetched).error());
    auto unpacked = platform::run(platform::Command{download::TAR, {"-xf", archive, "-C", folder}, {}, {}, {}, false});
    if (!unpacked) return err(fmt::format("cannot run tar to unpack {}: {}", path::display(archive),
                                          unpacked.error().text()));
    (void)platform::remove_file(archive);
    if (unpacked->code != 0)
        return err(fmt::format("cannot unpack {}: {}", record.name, trim_white_space(lossy_utf8(unpacked->err))));
    // A zero exit from tar does not prove the executable sits at record.exe, so it is checked
    // again.
    if (auto ready = cached_tcc(cache, record.exe)) return *ready;
    return err(fmt::format("{} was unpacked but {} is not there", record.name, record.exe));
}

}  // namespace

std::optional<TccDownload> tcc_download() {
#if defined(_WIN32) && defined(OSTREL_TCC_URL) && defined(OSTREL_TCC_SHA256) && defined(OSTREL_TCC_SIZE)
    // All four build settings must be defined, or the record is none.
    return TccDownload{"TinyCC 0.9.27", OSTREL_TCC_URL, OSTREL_TCC_SHA256, "tcc/tcc.exe", OSTREL_TCC_SIZE};
#else
    return std::nullopt;
#endif
}

std::string toolchain_dir(const std::string& cache) { return path::join(cache, "toolchain"); }

std::optional<std::string> cached_tcc(const std::string& cache, const std::string& exe) {
    const std::string p = path::join(toolchain_dir(cache), native(exe));
    if (!platform::exists(p)) return std::nullopt;
    return p;
}

std::optional<Compiler> offer_tcc(const std::string& cache, bool download_compiler, Reporter& reporter,
                                  const std::optional<TccDownload>& record) {
    if (!record) {
        if (download_compiler) reporter.status(NO_DOWNLOAD_LINE);
        return std::nullopt;
    }
    // Whole KiB by integer division: 1,500,000 bytes gives 1464.
    const DownloadOffer offer{record->name, record->url, toolchain_dir(cache), record->size / 1024};
    // Agreed beforehand: two status lines replace the question, so nothing is read from the user.
    if (download_compiler) {
        reporter.status(NO_COMPILER_LINE);
        reporter.status(offer_line(offer));
    } else if (!reporter.offer_download(offer)) {
        return std::nullopt;
    }
    auto tcc = fetch(cache, *record);
    if (!tcc) {
        // fetch's texts carry no prefix; Reporter::error expects its caller to add "error: ".
        reporter.error("error: " + tcc.error());
        return std::nullopt;
    }
    return Compiler{Compiler::Kind::Tcc, *tcc};
}

}  // namespace ostrel::port
