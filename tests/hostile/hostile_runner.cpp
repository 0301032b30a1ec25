// hostile_runner KIND OUTPUT_ROOT FILE
//
// Runs one file through every route of the engines for its kind (picture,
// pdf or zip), one after another, and prints one line per route:
//   ROUTE ok MILLISECONDS
//   ROUTE failed MILLISECONDS REASON MESSAGE
// The hostile-input test starts it in a child process under its bounds.

#include "engines/pdf/pdf_document.h"
#include "engines/pdf/pdf_engine.h"
#include "engines/pdf/pdf_thumbnail.h"
#include "engines/picture/image_engine.h"
#include "engines/picture/picture_libraries.h"
#include "engines/picture/picture_thumbnail.h"
#include "engines/zip/zip_engine.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace {

using namespace vandrel;
namespace fs = std::filesystem;
using PageJob = Recipe::PDFOptions::PageJob;
using Split = Recipe::PDFOptions::Split;

struct Outcome {
    bool ok = false;
    std::string reason;
    std::string message;
};

Outcome of(const RenderResult<std::vector<OutputFile>>& result) {
    if (std::holds_alternative<std::vector<OutputFile>>(result)) return {true, {}, {}};
    if (const auto* failure = std::get_if<RenderFailure>(&result); failure && !failure->failures.empty()) {
        const FileFailure& first = failure->failures.front();
        return {false, std::string(rawValue(first.reason.kind())), first.message()};
    }
    return {false, "cancelled", ""};
}

Outcome of(const RenderResult<OutputFile>& result) {
    if (std::holds_alternative<OutputFile>(result)) return {true, {}, {}};
    if (const auto* failure = std::get_if<RenderFailure>(&result); failure && !failure->failures.empty()) {
        const FileFailure& first = failure->failures.front();
        return {false, std::string(rawValue(first.reason.kind())), first.message()};
    }
    return {false, "cancelled", ""};
}

Outcome of(const std::variant<FileFacts, FileFailure>& facts) {
    if (std::holds_alternative<FileFacts>(facts)) return {true, {}, {}};
    const FileFailure& failure = std::get<FileFailure>(facts);
    return {false, std::string(rawValue(failure.reason.kind())), failure.message()};
}

Outcome of(const std::optional<Image>& thumbnail) {
    if (thumbnail) return {true, {}, {}};
    return {false, "noThumbnail", ""};
}

void run(const char* route, const std::function<Outcome()>& work) {
    const auto started = std::chrono::steady_clock::now();
    const Outcome outcome = work();
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    if (outcome.ok) {
        std::printf("%s ok %lld\n", route, static_cast<long long>(elapsed));
    } else {
        std::printf("%s failed %lld %s %s\n", route, static_cast<long long>(elapsed), outcome.reason.c_str(),
                    outcome.message.c_str());
    }
    std::fflush(stdout);
}

Recipe pdfRecipe(std::optional<PageJob> pages = std::nullopt) {
    Recipe recipe;
    recipe.format = FileFormat::pdf;
    if (pages) recipe.pdf.pages = *pages;
    return recipe;
}

void pictureRoutes(const fs::path& root, const fs::path& file) {
    const ImageEngine engine(root);
    run("picture-facts", [&] { return of(engine.facts(file)); });
    run("picture-thumbnail", [&] { return of(shrinkPicture(file, 64)); });
    run("picture-copy", [&] { return of(engine.render({file}, Recipe{}, nullptr, {})); });
    for (const FileFormat format : {FileFormat::png, FileFormat::jpeg, FileFormat::webp}) {
        Recipe recipe;
        recipe.format = format;
        const std::string route = "picture-to-" + std::string(rawValue(format));
        run(route.c_str(), [&] { return of(engine.render({file}, recipe, nullptr, {})); });
    }
    Recipe small;
    small.format = FileFormat::jpeg;
    small.resize = Recipe::Resize::longestSide(200);
    small.cleanUp.insert(Recipe::CleanUp::removeMetadata);
    run("picture-small-clean", [&] { return of(engine.render({file}, small, nullptr, {})); });
    run("picture-as-pdf", [&] { return of(PDFEngine(root).render({file}, pdfRecipe(), nullptr, {})); });
}

void pdfRoutes(const fs::path& root, const fs::path& file) {
    const PDFEngine engine(root);
    const auto one = ClosedRange::make(1, 1);
    run("pdf-facts", [&] { return of(engine.facts(file)); });
    run("pdf-thumbnail", [&] { return of(drawFirstPDFPage(file, 64)); });
    run("pdf-copy", [&] { return of(engine.render({file}, pdfRecipe(), nullptr, {})); });
    run("pdf-extract", [&] { return of(engine.render({file}, pdfRecipe(PageJob::extract({*one})), nullptr, {})); });
    run("pdf-split",
        [&] { return of(engine.render({file}, pdfRecipe(PageJob::split(Split::everyPage())), nullptr, {})); });
    run("pdf-merge", [&] { return of(engine.render({file, file}, pdfRecipe(PageJob::merge()), nullptr, {})); });
    Recipe clean = pdfRecipe();
    clean.cleanUp.insert(Recipe::CleanUp::removeMetadata);
    run("pdf-clean", [&] { return of(engine.render({file}, clean, nullptr, {})); });
    Recipe compress = pdfRecipe();
    compress.pdf.compression = Recipe::PDFOptions::Compression::strong;
    compress.pdf.allowBelowReadable = true;
    run("pdf-compress", [&] { return of(engine.render({file}, compress, nullptr, {})); });
}

void zipRoute(const fs::path& root, const fs::path& file) {
    const ZipEngine engine(root);
    run("zip", [&] { return of(engine.render({{file, file.filename().string()}}, "bundle", {})); });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: hostile_runner picture|pdf|zip OUTPUT_ROOT FILE\n");
        return 2;
    }
    const std::string kind = argv[1];
    const fs::path root = argv[2];
    const fs::path file = argv[3];
    vandrel::initializePictureLibraries();
    vandrel::initPDFLibraries();
    if (kind == "picture") {
        pictureRoutes(root, file);
    } else if (kind == "pdf") {
        pdfRoutes(root, file);
    } else if (kind == "zip") {
        zipRoute(root, file);
    } else {
        return 2;
    }
    return 0;
}
