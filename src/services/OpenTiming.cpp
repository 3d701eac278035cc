#include "services/OpenTiming.h"

#include "core/document/file/DocumentFile.h"
#include "editor/Editor.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace pelto {

namespace {

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void printSteps(std::ostream& out, const std::vector<std::uint8_t>& bytes, const std::string& prefix) {
    for (const DocumentFile::TimingRow& row : DocumentFile::timeDecode(bytes))
        out << OpenTiming::line(row.ms, prefix + row.step) << '\n' << std::flush;
}

} // namespace

std::string OpenTiming::line(double milliseconds, const std::string& label) {
    char number[64];
    std::snprintf(number, sizeof number, "%7.0f", milliseconds);
    return std::string(number) + " ms  " + label;
}

std::string OpenTiming::megabytes(std::uintmax_t bytes) {
    return std::to_string(bytes / 1000000);
}

void OpenTiming::run(const std::string& path, std::ostream& out) {
    const double t0 = nowSeconds();
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes;
    if (file)
        bytes.assign(std::istreambuf_iterator<char>(file), {});
    if (!file || file.bad()) {
        out << "cannot read " << path << '\n';
        return;
    }
    const double t1 = nowSeconds();
    out << line((t1 - t0) * 1000, "read " + megabytes(bytes.size()) + " MB") << '\n' << std::flush;
    printSteps(out, bytes, "");

    const double t2 = nowSeconds();
    std::optional<Document> document;
    try {
        document = DocumentFile::document(bytes);
    } catch (const std::exception&) {
        out << "decode failed\n";
        return;
    }
    const double t3 = nowSeconds();
    out << line((t3 - t2) * 1000, "whole decode (" + std::to_string(document->nodeCount()) + " nodes)")
        << '\n'
        << std::flush;

    // The probe runs without an event loop: a clock of its own keeps deferred work from waiting on one.
    Editor editor(Document{}, std::make_shared<FakeClock>());
    editor.load(*document, path);
    const double t4 = nowSeconds();
    out << line((t4 - t3) * 1000, "editor.load (layout)") << '\n' << std::flush;

    std::vector<std::uint8_t> written;
    try {
        written = DocumentFile::containerData(*document);
    } catch (const std::exception&) {
        return;
    }
    const double t5 = nowSeconds();
    out << line((t5 - t4) * 1000, "save in the current format (" + megabytes(written.size()) + " MB)") << '\n'
        << std::flush;
    printSteps(out, written, "current format: ");

    const double t6 = nowSeconds();
    try {
        (void)DocumentFile::document(written);
    } catch (const std::exception&) {
        // The probe reports times; a failure here shows in the decode steps above.
    }
    const double t7 = nowSeconds();
    out << line((t7 - t6) * 1000, "current format: whole decode") << '\n' << std::flush;
}

} // namespace pelto
