// The bar's texts and file faces.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bar/model/bar_view_model_texts.h"
#include "rules/core_texts.h"
#include "tests/bar/model/bar_view_model_fixture.h"

namespace vandrel {
namespace {

using testing::BarTest;
using testing::FakeRenderer;
using testing::jpgOrPngUpTo;
using testing::oneFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- Texts and file faces

TEST_F(BarTest, HeaderAndPromptByDestination) {
    // The same fixture bar is begun again for each destination with no file chosen in between, so
    // every header and prompt here comes from the destination and rules alone. The first two calls
    // name the same site and differ only in their rules, which is what turns "requires" into
    // "accepts any file".
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    EXPECT_EQ(bar->headerText(), "example.org requires");
    EXPECT_EQ(bar->emptyPrompt(), "Select a file to see exactly what example.org will receive.");
    EXPECT_EQ(bar->helpText(), "Vandrel checks it against the site's rules. Nothing changes until you upload.");
    bar->begin(Destination::website("example.org"), UploadRules::noRules());
    EXPECT_EQ(bar->headerText(), "example.org accepts any file");
    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    EXPECT_EQ(bar->headerText(), "Opening in Mail");
    EXPECT_EQ(bar->emptyPrompt(), "Select a file to see exactly what Mail will receive.");
    // The workbench has no receiver to name, so the header is an empty string and the prompt
    // speaks of "you" instead.
    bar->begin(Destination::workbench(), UploadRules::noRules());
    EXPECT_EQ(bar->headerText(), "");
    EXPECT_EQ(bar->emptyPrompt(), "Select a file to see what you'll get.");
}

TEST_F(BarTest, SourceFaceDescribesTheChosenFile) {
    const fs::path png = "/pics/photo.png";
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 2400000, 4000, 3000, true);
    // The delay has to outlast the 50 ms advanced below. If the facts arrived sooner, the face
    // would already describe the file and "Reading…" could not be seen.
    renderer->factsDelay = 100ms;
    // The face describes the first file and counts the rest, so three files give "photo.png +2".
    // Only the first has facts set here, because only its details are shown.
    bar->select({png, "/pics/b.png", "/pics/c.png"});
    executor.advance(50ms);
    EXPECT_EQ(bar->sourceFace()->meta, "Reading\u2026");
    finish();
    // The face is fetched again after finish(), since the earlier one was taken before the facts
    // arrived. The ASSERT ends the test here if there is no face, as the lines after it
    // dereference the optional.
    const auto face = bar->sourceFace();
    ASSERT_TRUE(face);
    EXPECT_EQ(face->title, "photo.png +2");
    // Sizes are decimal: 2400000 bytes is shown as 2.4 MB. The escapes are the middle dot between
    // the parts and the multiplication sign between width and height.
    EXPECT_EQ(face->meta, "PNG \u00B7 2.4 MB \u00B7 4000\u00D73000 \u00B7 has location");
    EXPECT_TRUE(face->thumbnail);
    EXPECT_EQ(face->iconURL, png);
}

TEST_F(BarTest, SummaryFaceOfAZip) {
    // Three sources and one output tell the two counts apart. The title counts outputs, so it has
    // no "+2", while the meta counts sources and says "3 files".
    const BarViewModel::Prepared prepared{
        .urls = {"/a.png", "/b.png", "/c.png"},
        .recipe = Recipe::untouched(),
        .outputs = {FakeRenderer::output(1, "a-bundle.zip", FileFormat::zip, 1200000)},
    };
    const FileFace face = bar->summaryFace(prepared);
    EXPECT_EQ(face.title, "a-bundle.zip");
    EXPECT_EQ(face.meta, "ZIP \u00B7 1.2 MB \u00B7 3 files");
    // The icon comes from the prepared output's path, not from one of the source files.
    EXPECT_EQ(face.iconURL, "/ready/r1/a-bundle.zip");
}

TEST_F(BarTest, SummaryFaceOrdersNotes) {
    OutputFile output = FakeRenderer::output(1, "photo.jpg", FileFormat::jpeg, 480000, PixelSize{2000, 1500});
    // The notes go in as colours, dimensions, target, the reverse of the order expected below. The
    // ranking therefore has to come from summaryFace and not from the order in which notes were
    // added.
    output.notes = {OutputNote::colorsConvertedToSRGB(), OutputNote::reducedDimensions({4000, 3000}, {2000, 1500}),
                    OutputNote::targetNotReached(480000)};
    // The same output is passed twice. The title counts it as "+1", yet the face lists three notes
    // and not six, so notes shared by several outputs are not repeated.
    FileFace face = bar->summaryFace({.urls = {photo}, .recipe = {}, .outputs = {output, output}});
    EXPECT_EQ(face.title, "photo.jpg +1");
    // Only the top-ranked note reaches the meta line, here the missed target. The pixel size stays
    // beside it because that note doesn't mention dimensions.
    EXPECT_EQ(face.meta,
              "JPG \u00B7 480 KB \u00B7 2000\u00D71500 \u00B7 " + text(OutputNote::targetNotReached(480000)));
    EXPECT_EQ(face.notes, (std::vector<std::string>{text(OutputNote::targetNotReached(480000)),
                                                    text(OutputNote::reducedDimensions({4000, 3000}, {2000, 1500})),
                                                    text(OutputNote::colorsConvertedToSRGB())}));

    // With the reduction as the leading note, its text takes the place of the plain pixel size, so
    // 2000×1500 is not said twice.
    output.notes = {OutputNote::reducedDimensions({4000, 3000}, {2000, 1500})};
    face = bar->summaryFace({.urls = {photo}, .recipe = {}, .outputs = {output}});
    EXPECT_EQ(face.meta, "JPG \u00B7 480 KB \u00B7 Reduced to 2000\u00D71500 to fit");

    // With no notes, the last place in the meta goes to what the recipe cleaned: removeLocation
    // becomes "no location".
    output.notes = {};
    Recipe cleaning;
    cleaning.cleanUp = {Recipe::CleanUp::removeLocation};
    face = bar->summaryFace({.urls = {photo}, .recipe = cleaning, .outputs = {output}});
    EXPECT_EQ(face.meta, "JPG \u00B7 480 KB \u00B7 2000\u00D71500 \u00B7 no location");

    // An empty output list still gives a face. Its title doesn't fall back to the name of the
    // source, which would look like something ready to upload.
    face = bar->summaryFace({.urls = {photo}, .recipe = {}, .outputs = {}});
    EXPECT_EQ(face.title, "Nothing to upload");
    EXPECT_EQ(face.meta, "These pages gave no file");
}

TEST_F(BarTest, ResultFaceFollowsTheStage) {
    // The facts say HEIC while the rules below take JPG or PNG, so the file needs converting and
    // there is a result to prepare.
    renderer->factsOf[photo] = testing::pictureFacts(FileFormat::heic, 3000000, 4000, 3000, true);
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    bar->select({photo});
    // A short advance is used in place of finish() to stop while the result is still being
    // prepared.
    executor.advance(12ms);
    EXPECT_EQ(bar->resultFace()->title, "Preparing\u2026");
    EXPECT_TRUE(bar->resultFace()->isWorking);
    finish();
    EXPECT_EQ(bar->resultFace()->title, "photo.jpg");
    EXPECT_FALSE(bar->resultFace()->isStale);
    // An edit doesn't clear the finished result. The old face stays under its title, marked both
    // stale and working, and this holds at once, before the clock moves.
    bar->setQuality(0.5);
    const auto stale = bar->resultFace();
    EXPECT_EQ(stale->title, "photo.jpg");
    EXPECT_TRUE(stale->isStale);
    EXPECT_TRUE(stale->isWorking);
    // With every change off, the result is the original itself. No finish() is needed, and the
    // meta shows the source's own facts: 3000000 bytes as 3 MB, still HEIC.
    bar->switchAllOff();
    EXPECT_EQ(bar->resultFace()->meta, "Unchanged \u00B7 HEIC \u00B7 3 MB \u00B7 4000\u00D73000");

    // A new selection replaces the photo without another begin(), so the destination is still the
    // website and its wording, "Uploaded as is", applies.
    const fs::path text = "/docs/notes.txt";
    bar->select({text});
    finish();
    EXPECT_EQ(bar->resultFace()->meta, "Uploaded as is");
}

// A file the bar can't change goes as it is, in the words of its destination: a website's upload, the
// dialog's own Open beside another program's dialog.
TEST_F(BarTest, AFileLeftAsItIsIsSaidSoInTheWordsOfItsDestination) {
    const fs::path text = "/docs/notes.txt";
    // The file and the rules are the same in each case, so only the destination can account for
    // the different sentences. The app's name is not part of its sentence.
    const std::pair<Destination, std::string> cases[] = {
        {Destination::website("example.org"), "Uploaded as is"},
        {Destination::app("gedit"), "The dialog's Open sends the file as it is."},
        {Destination::workbench(), "Vandrel can't change this file"},
    };
    for (const auto& [destination, said] : cases) {
        SCOPED_TRACE(said);
        bar->begin(destination, UploadRules::noRules());
        bar->select({text});
        finish();
        ASSERT_TRUE(bar->resultFace());
        EXPECT_EQ(bar->resultFace()->meta, said);
    }
}

// A file that can't be read says so and why on its card, wherever the bar is: no type made up from
// its name, no size of 0 B, no thumbnail of what it was; it is not judged by the rules, and the
// result face never says it goes as it is or that Vandrel can't change it.
TEST_F(BarTest, AFileThatCantBeReadSaysSoAndWhy) {
    using Why = FileFacts::Unreadable;
    // The name ends in .jpg on purpose: a type guessed from it would show up in the meta, and the
    // exact comparison below would fail.
    const fs::path file = "/pics/photo.jpg";
    const std::pair<Why, std::string> reasons[] = {
        {Why::missing, "Can't be read: it's no longer there"},
        {Why::notAFile, "Can't be read: it isn't a regular file"},
        {Why::notAllowed, "Can't be read: you aren't allowed to read it"},
        {Why::empty, "Can't be read: it's empty"},
        {Why::failed, "Can't be read: the system couldn't read it"},
    };
    // Three destinations by five reasons make fifteen passes, and the card's text has to be the
    // same at each destination.
    for (const Destination& destination :
         {Destination::workbench(), Destination::website("example.org"), Destination::app("Mail")}) {
        for (const auto& [why, said] : reasons) {
            SCOPED_TRACE(said);
            // Each pass puts new facts under the same path, so they must be in place before
            // select() has the bar read the file.
            renderer->factsOf[file] = FileFacts::unreadableFile(why);
            // The website and the app get real limits, so neutral tags below show rules left
            // unapplied, not just an absence of rules.
            bar->begin(destination,
                       destination.is<Destination::Workbench>() ? UploadRules::noRules() : jpgOrPngUpTo(500000));
            bar->select({file});
            finish();
            const auto source = bar->sourceFace();
            ASSERT_TRUE(source);
            EXPECT_EQ(source->title, "photo.jpg");
            EXPECT_EQ(source->meta, said);
            EXPECT_FALSE(source->thumbnail);
            const auto result = bar->resultFace();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->title, "photo.jpg");
            EXPECT_EQ(result->meta, "Vandrel can't read this file");
            EXPECT_FALSE(result->thumbnail);
            // No verdict is an empty optional, which is different from a verdict with empty text.
            EXPECT_EQ(bar->verdictLine(), std::nullopt);
            for (const RuleTag& tag : bar->ruleTags()) EXPECT_EQ(tag.state, RuleTag::State::neutral);
            // Clearing the selection lets the next pass choose the same path afresh, with nothing
            // left from this reason.
            bar->select({});
        }
    }

    // A photo read, then deleted and checked again, shows the same and nothing of what it was.
    renderer->factsOf[file] = testing::pictureFacts(FileFormat::jpeg, 2400000, 4000, 3000, true);
    bar->begin(Destination::workbench(), UploadRules::noRules());
    bar->select({file});
    finish();
    // This confirms the photo was read in full first. Without it, the checks after the deletion
    // would only repeat the loop above.
    ASSERT_TRUE(bar->sourceFace()->thumbnail);
    // Changing the renderer's facts alone tells the bar nothing; checkAgain() makes it read the
    // file again. There is no new begin() or select(), so the old facts have to be replaced in
    // place.
    renderer->factsOf[file] = FileFacts::unreadableFile(Why::missing);
    bar->checkAgain({file});
    finish();
    EXPECT_EQ(bar->sourceFace()->meta, "Can't be read: it's no longer there");
    EXPECT_TRUE(bar->sourceFace()->notes.empty()) << "no location of what it was";
    EXPECT_EQ(bar->resultFace()->meta, "Vandrel can't read this file");
    EXPECT_EQ(bar->verdictLine(), std::nullopt);
}

// A file named as a picture or a PDF that holds neither (a text named notes.jpg) is judged by what
// it holds, as the tool pages judge it: damaged, in their words, wherever the bar is; never fine as
// it is, nor ready. A file of a kind Vandrel doesn't read, named so, still goes as it is.
TEST_F(BarTest, AFileThatHoldsNoneOfWhatItsNameSaysIsDamaged) {
    struct Case {
        fs::path file;
        const char* source;
    };
    // The upper-case .PDF shows that the extension is matched without regard to case, while the
    // message keeps the name as written.
    const Case cases[] = {
        {"/docs/notes.jpg", "notes.jpg is damaged or isn't a file Vandrel can read."},
        {"/docs/Scan.PDF", "Scan.PDF is damaged or isn't a file Vandrel can read."},
        {"/docs/clip.webp", "clip.webp is damaged or isn't a file Vandrel can read."},
    };
    for (const Destination& destination :
         {Destination::app("zenity"), Destination::website("example.org"), Destination::workbench()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file.string());
            // These facts hold a size and no recognised content. For a name that promises a
            // picture or PDF, the card says the file is damaged instead of showing something like
            // "JPG · 33 B".
            renderer->factsOf[c.file] = FileFacts::sizeOnly(33);
            bar->begin(destination,
                       destination.is<Destination::Website>() ? jpgOrPngUpTo(500000) : UploadRules::noRules());
            bar->select({c.file});
            finish();
            const auto source = bar->sourceFace();
            ASSERT_TRUE(source);
            EXPECT_EQ(source->title, c.file.filename().string());
            EXPECT_EQ(source->meta, c.source);
            const auto result = bar->resultFace();
            ASSERT_TRUE(result);
            EXPECT_EQ(result->meta, "Vandrel can't read this file");
            EXPECT_EQ(bar->verdictLine(), std::nullopt) << "judged as something it is not";
            for (const RuleTag& tag : bar->ruleTags()) EXPECT_EQ(tag.state, RuleTag::State::neutral);
        }
    }

    // The facts are the same 33 bytes as above and only the extension differs. So it is the name
    // that separates a damaged picture from a file of another kind, which keeps its type and size
    // on the card and gets a verdict.
    const fs::path letter = "/docs/letter.odt";
    renderer->factsOf[letter] = FileFacts::sizeOnly(33);
    bar->begin(Destination::app("zenity"), UploadRules::noRules());
    bar->select({letter});
    finish();
    EXPECT_EQ(bar->sourceFace()->meta, "ODT \u00B7 33 B");
    EXPECT_EQ(bar->resultFace()->meta, "The dialog's Open sends the file as it is.");
    EXPECT_EQ(bar->verdictLine(), "Fine as is");
}

TEST_F(BarTest, VerdictLineNamesTheFirstFailure) {
    const fs::path png = "/pics/big.png";
    // The picture is a PNG, which the rules allow, so its 3000000 bytes against a limit of 500000
    // are the only thing that can fail.
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 3000000, 10, 10);
    bar->begin(Destination::website("example.org"), jpgOrPngUpTo(500000));
    bar->select({png});
    // The clock stops short of a finished result, so the verdict is "Preparing" and each tag is
    // pending, neither passed nor failed.
    executor.advance(12ms);
    EXPECT_EQ(bar->verdict(), Verdict::working());
    EXPECT_EQ(bar->verdictLine(), "Preparing");
    for (const RuleTag& tag : bar->ruleTags()) EXPECT_EQ(tag.state, RuleTag::State::pending);
    finish();
    EXPECT_EQ(bar->verdictLine(), "Ready to upload");
    // With the changes off, the original is what gets judged, and its size is over the limit. The
    // verdict follows at once, without finish().
    bar->switchAllOff();
    EXPECT_EQ(bar->verdictLine(), "Site will reject: too large");
    // Going back to the suggested changes means a result has to be prepared again, hence finish()
    // before the verdict can be ready.
    bar->resetToSuggested();
    finish();
    EXPECT_EQ(bar->verdict(), Verdict::ready());
}

TEST_F(BarTest, VerdictIsFineAsIsWhenNothingChanges) {
    const fs::path png = "/pics/small.png";
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 3000, 10, 10);
    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    bar->select({png});
    finish();
    // Suggested changes may be on after select(), so they are switched off to leave the file
    // untouched before checking for "Fine as is".
    bar->switchAllOff();
    EXPECT_EQ(bar->verdictLine(), "Fine as is");
    // Beginning again drops the chosen file, even for the same destination, so there is nothing
    // left to give a verdict on.
    bar->begin(Destination::app("Mail"), UploadRules::noRules());
    EXPECT_FALSE(bar->verdictLine());
}

TEST_F(BarTest, AllTenConfirmTitles) {
    const fs::path png = "/pics/a.png", second = "/pics/b.pdf";
    renderer->factsOf[png] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[second] = testing::pdfFacts(1000, 1);
    struct Case {
        // The edit receives the bar as a parameter. Inside the lambdas, bar is that reference and
        // not the fixture's pointer, so they capture nothing.
        std::function<void(BarViewModel&)> edit;
        const char* prefix;
    };
    // Five edits for each of two destinations make the ten titles. Every row makes at most one
    // change, so a prefix can be traced to a single edit.
    const Case cases[] = {
        {[](BarViewModel&) {}, ""},
        {[](BarViewModel& bar) { bar.setZip(true); }, "Bundle & "},
        {[](BarViewModel& bar) { bar.setPages(Recipe::PDFOptions::PageJob::merge()); }, "Merge & "},
        {[](BarViewModel& bar) { bar.setRotation(Recipe::Rotation::half); }, "Apply & "},
        {[](BarViewModel& bar) { bar.setFormat(FileFormat::jpeg); }, "Convert & "},
    };
    for (const auto& [destination, verb] :
         {std::pair{Destination::app("Mail"), "Use"}, std::pair{Destination::website("a.org"), "Upload"}}) {
        for (const Case& c : cases) {
            bar->begin(destination, UploadRules::noRules());
            bar->select({png, second});
            finish();
            // This must come before the edit: it clears whatever was suggested for the files, and
            // in the other order it would undo the edit being tested.
            bar->switchAllOff();
            c.edit(*bar);
            // The title is the prefix plus the destination's verb, such as "Bundle & " and
            // "Upload". With no edit the prefix is empty and the verb stands alone.
            EXPECT_EQ(bar->confirmTitle(), std::string(c.prefix) + verb);
        }
    }
}

TEST_F(BarTest, OneFileMessages) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[b] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);

    // These rules take a single PNG, so neither a merged PDF nor a ZIP would be accepted. The
    // message can offer no switch and only asks for one file.
    UploadRules pngOnly = oneFile();
    pngOnly.formats = FormatRule::only({FileFormat::png});
    // An empty site name makes the message start with "This site".
    bar->begin(Destination::website(""), pngOnly);
    bar->select({a, b});
    finish();
    EXPECT_EQ(bar->oneFileMessage(), "This site takes one file. Pick one file.");

    // Allowing zip makes bundling a way out, so the message now names it. Merging is still not
    // offered, because PDF is not among the accepted formats.
    pngOnly.otherExtensions = {"zip"};
    bar->begin(Destination::website("a.org"), pngOnly);
    bar->select({a, b});
    finish();
    ASSERT_TRUE(bar->suggestsZip());
    EXPECT_EQ(bar->oneFileMessage(),
              "a.org takes one file. Switch on " + title(Suggestion::Action::makeZip()) + ", or pick one file.");

    // From here on every render fails. The return type is spelled out because the lambda returns a
    // bare RenderFailure, which has to convert to the result type the hook expects.
    renderer->onRender = [](const FakeRenderer::Files&, const Recipe&, int) -> RenderResult<std::vector<OutputFile>> {
        return RenderFailure{};
    };
    bar->setPages(Recipe::PDFOptions::PageJob::merge());
    finish();
    EXPECT_EQ(bar->oneFileMessage(),
              "The PDF couldn't be made. The original can still be used. Pick one file, or try again.");
    // Nothing about the files or the failure has changed; handing off is enough to hide the
    // message.
    bar->setIsHandingOff(true);
    EXPECT_FALSE(bar->oneFileMessage());
}

// Beside another program's Open dialog, which is handed one file, several files chosen and nothing
// that combines them: the card says so in place of the faces, with the merge and the ZIP it offers,
// the result face (which More actions shows) says the same, and no verdict shows that a button could
// not keep. Switched on, the ZIP is the one file. A dialog that takes one file is said to; one that
// lets several be chosen would take them all, and the card says who hands it one.
TEST_F(BarTest, SeveralFilesBesideAnotherProgramsDialogShowWhyInPlaceOfAResult) {
    const fs::path a = "/pics/a.jpg", b = "/pics/b.jpg";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::jpeg, 2000000, 640, 480, true);
    renderer->factsOf[b] = testing::pictureFacts(FileFormat::jpeg, 1000000, 640, 480, true);
    struct Case {
        const char* name;
        bool takesSeveralFiles;
        const char* why;
    };
    // The flag picks the sentence and the name fills it. An empty name becomes "This app", used
    // unchanged wherever it falls in the sentence.
    const Case cases[] = {
        {"zenity", false, "zenity takes one file"},
        {"", false, "This app takes one file"},
        {"zenity", true, "Vandrel can hand one file to zenity"},
        {"", true, "Vandrel can hand one file to This app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        bar->begin(Destination::app(c.name, c.takesSeveralFiles), UploadRules::noRules());
        bar->select({a, b});
        finish();
        // The expected text is built from the suggestions' own titles, merge first and then ZIP,
        // so rewording a title doesn't break this test.
        const std::string actions = title(Suggestion::Action::mergeToPDF()) + " or " +
                                    title(Suggestion::Action::makeZip());
        EXPECT_TRUE(bar->refusesSeveralFiles());
        EXPECT_EQ(bar->oneFileMessage(), std::string(c.why) + ". Switch on " + actions + ", or pick one file.");
        ASSERT_TRUE(bar->sourceFace());
        EXPECT_EQ(bar->sourceFace()->title, "a.jpg +1");
        const auto result = bar->resultFace();
        ASSERT_TRUE(result);
        // The face splits the message in two: the reason is the title, and the advice after the
        // full stop is the meta.
        EXPECT_EQ(result->title, c.why);
        EXPECT_EQ(result->meta, "Switch on " + actions + ", or pick one file.");
        EXPECT_FALSE(result->thumbnail);
        EXPECT_FALSE(result->iconURL);
        EXPECT_FALSE(result->isWorking);
        EXPECT_EQ(bar->verdictLine(), std::nullopt) << "nothing is ready to use";
        // The card shows it in place of the faces, in the words of the message.
        const auto notice = bar->cardNotice();
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->title, result->title);
        EXPECT_EQ(notice->detail, result->meta);
        EXPECT_EQ(notice->symbol, "exclamationmark.circle");
        // The notice has no action of its own; what to do is only said in its detail.
        EXPECT_FALSE(notice->action);
        EXPECT_FALSE(bar->canConfirm());

        // The ZIP is switched on for the same selection, with no new begin() or select(). That
        // alone lifts the refusal, and finish() lets the bundle be made so that it can be
        // confirmed.
        bar->setZip(true);
        finish();
        EXPECT_FALSE(bar->refusesSeveralFiles());
        EXPECT_FALSE(bar->cardNotice());
        EXPECT_EQ(bar->resultFace()->title, "a-bundle.zip");
        EXPECT_EQ(bar->verdictLine(), "Ready to use");
        EXPECT_TRUE(bar->canConfirm());
    }

    // One file is what the dialog takes.
    bar->begin(Destination::app("zenity"), UploadRules::noRules());
    // The same file was refused above as one of two, so the refusal depends on how many are chosen
    // and not on the file.
    bar->select({a});
    finish();
    EXPECT_FALSE(bar->refusesSeveralFiles());
    EXPECT_FALSE(bar->oneFileMessage());
    EXPECT_EQ(bar->verdictLine(), "Ready to use");
}

// A plain TEST is enough, since eitherOf() is a free function that needs no bar or renderer.
TEST(BarTexts, ChoicesListedWithOr) {
    struct Case {
        std::vector<std::string> titles;
        std::string expected;
    };
    // The edges matter here: no titles give an empty string, one title stands alone, and three are
    // joined by "or" each time, without commas.
    const Case cases[] = {
        {{}, ""},
        {{"Make one ZIP"}, "Make one ZIP"},
        {{"Merge into PDF", "Make one ZIP"}, "Merge into PDF or Make one ZIP"},
        {{"Merge into PDF", "Make one ZIP", "Convert to JPG"}, "Merge into PDF or Make one ZIP or Convert to JPG"},
    };
    for (const Case& item : cases) EXPECT_EQ(barTexts::eitherOf(item.titles), item.expected);
}

TEST_F(BarTest, MergeAndZipSuggestionsAreOffered) {
    const fs::path a = "/pics/a.png", b = "/pics/b.png";
    renderer->factsOf[a] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    renderer->factsOf[b] = testing::pictureFacts(FileFormat::png, 1000, 10, 10);
    UploadRules rules = oneFile();
    // Both ways to get down to one file need permission from the rules: PDF among the formats for
    // the merge, and zip among the other extensions for the bundle.
    rules.formats = FormatRule::only({FileFormat::png, FileFormat::pdf});
    rules.otherExtensions = {"zip"};
    bar->begin(Destination::website("a.org"), rules);
    bar->select({a, b});
    finish();
    bar->toggle(BarOption::pages());  // merging is on by default; off for the message
    EXPECT_EQ(bar->oneFileMessage(), "a.org takes one file. Switch on " + title(Suggestion::Action::mergeToPDF()) +
                                         " or " + title(Suggestion::Action::makeZip()) + ", or pick one file.");
}

}  // namespace
}  // namespace vandrel
