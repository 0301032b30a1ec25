/*
 * Builds one new PDF from chosen pages of one or more sources, keeping form fields and internal
 * links working. assemble() first copies the pages while recording in Copies where each came from
 * and which links it held, then repairs the copies in passes: form fields and shared annotations,
 * link targets, and last the removal of links that lead nowhere. The order matters, since links
 * are paired with their copies by position in /Annots and the last pass may shorten that list.
 * Exceptions become a stage failure, or an empty list from links().
 */
#include "engines/pdf/pdf_assembler.h"

#include "engines/pdf/pdf_destinations.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <set>
#include <unordered_map>

namespace vandrel::PDFAssembler {
namespace {

// A missing, null or non-numeric entry gives no value, which numberOrNull() later writes back as
// null.
std::optional<double> numberAt(QPDFObjectHandle array, int index) {
    if (array.getArrayNItems() <= index) return std::nullopt;
    double value = 0;
    if (!array.getArrayItem(index).getValueAsNumber(value)) return std::nullopt;
    return value;
}

// Reads the links of a source page without changing it. Annotations that have no destination are
// skipped but still counted, so `position` is the index in /Annots itself: a link after one plain
// note has position 1. retargetLinks() depends on that.
std::vector<PageLink> collectLinks(PDFDestinations& source, int pageIndex) {
    std::vector<PageLink> result;
    QPDFObjectHandle annots = source.page(pageIndex).getObjectHandle().getKey("/Annots");
    if (!annots.isArray()) return result;
    const int count = annots.getArrayNItems();
    for (int position = 0; position < count; ++position) {
        QPDFObjectHandle annotation = annots.getArrayItem(position);
        if (!annotation.isDictionary()) continue;
        const auto found = PDFDestinations::destinationOf(annotation);
        if (!found) continue;
        PageLink link;
        link.position = static_cast<std::size_t>(position);
        link.viaGoToAction = found->second;
        QPDFObjectHandle destination = source.explicitDestination(found->first);
        link.target = source.targetOf(destination);
        if (destination.isArray() && destination.getArrayNItems() >= 2 && destination.getArrayItem(1).isName()) {
            // Operands start at index 2 and their meaning depends on the kind: /FitR lists left,
            // bottom, right, top, so its top edge is at 5. Other kinds, such as /Fit, leave both
            // coordinates empty, and the link is still recorded.
            const std::string kind = destination.getArrayItem(1).getName();
            if (kind == "/XYZ") {
                link.x = numberAt(destination, 2);
                link.y = numberAt(destination, 3);
            } else if (kind == "/FitH" || kind == "/FitBH") {
                link.y = numberAt(destination, 2);
            } else if (kind == "/FitV" || kind == "/FitBV") {
                link.x = numberAt(destination, 2);
            } else if (kind == "/FitR") {
                link.x = numberAt(destination, 2);
                link.y = numberAt(destination, 5);
            }
        }
        result.push_back(link);
    }
    return result;
}

QPDFObjectHandle numberOrNull(const std::optional<double>& value) {
    return value ? QPDFObjectHandle::newReal(*value, 2, true) : QPDFObjectHandle::newNull();
}

// Every kind of destination is rewritten as /XYZ, where null means the viewer keeps its current
// value. [page /FitH 700] becomes [page /XYZ null 700 null], so the position survives but the
// fitting and any zoom do not.
QPDFObjectHandle freshDestination(QPDFObjectHandle page, const PageLink& link) {
    QPDFObjectHandle destination = QPDFObjectHandle::newArray();
    destination.appendItem(page);
    destination.appendItem(QPDFObjectHandle::newName("/XYZ"));
    destination.appendItem(numberOrNull(link.x));
    destination.appendItem(numberOrNull(link.y));
    destination.appendItem(QPDFObjectHandle::newNull());
    return destination;
}

// A copy of a page that already stands in the output gets annotations of its
// own, so that re-targeting one copy never moves the other's links.
void privatiseAnnotations(QPDF& output, QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return;
    QPDFObjectHandle copies = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle annotation : annots.getArrayAsVector()) {
        if (annotation.isDictionary()) {
            // The copy is shallow: values nested in it, such as the /A dictionary, may still be
            // shared with the other copy. That is enough because retargetLinks() replaces /A and
            // /Dest whole; editing inside them would reach both pages.
            annotation = output.makeIndirectObject(annotation.shallowCopy());
            if (annotation.hasKey("/P")) annotation.replaceKey("/P", page);
        }
        copies.appendItem(annotation);
    }
    page.replaceKey("/Annots", copies);
}

// The last word on links: any annotation whose local destination is not an
// explicit destination on a page of the output goes.
void removeDanglingDestinations(const std::set<QPDFObjGen>& outputPages, QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) return;
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (QPDFObjectHandle annotation : annots.getArrayAsVector()) {
        if (annotation.isDictionary()) {
            if (const auto found = PDFDestinations::destinationOf(annotation)) {
                QPDFObjectHandle destination = found->first;
                // A destination given by name or string is no array, and a page given by number is
                // not indirect, so both fail here just like a page outside the output. Annotations
                // without a destination never reach this test and are kept.
                const bool ok = destination.isArray() && destination.getArrayNItems() >= 1 &&
                                destination.getArrayItem(0).isIndirect() &&
                                outputPages.count(destination.getArrayItem(0).getObjGen()) > 0;
                if (!ok) continue;
            }
        }
        kept.appendItem(annotation);
    }
    page.replaceKey("/Annots", kept);
}

// Copies the listed /Info entries one by one. An entry that is missing, a stream, too long or
// unparsable is left out without stopping the others, and the output's /Info is set only when at
// least one was carried.
void carryAttributes(QPDF& from, QPDF& to) {
    QPDFObjectHandle info = from.getTrailer().getKey("/Info");
    if (!info.isDictionary()) return;
    QPDFObjectHandle carried = QPDFObjectHandle::newDictionary();
    bool any = false;
    for (const char* key : personalAttributes) {
        QPDFObjectHandle value = info.getKey(key);
        if (value.isNull() || value.isStream()) continue;
        // Re-made from its text so that nothing of the source document is referenced.
        const std::string text = value.unparseResolved();
        if (text.size() > 65536) continue;
        try {
            carried.replaceKey(key, QPDFObjectHandle::parse(text));
            any = true;
        } catch (const std::exception&) {
        }
    }
    if (any) to.getTrailer().replaceKey("/Info", to.makeIndirectObject(carried));
}

// What is known of one output page; the entry at index k describes output page k.
struct Copy {
    QPDF* source = nullptr;
    int sourceIndex = 0;
    std::vector<PageLink> links;
    std::size_t sourceAnnotations = 0;
};

// Gives 0 when /Annots is absent or not an array. Taken on the source page before copying and on
// the copy afterwards, to tell whether positions still match.
std::size_t annotationCount(QPDFObjectHandle page) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    return annots.isArray() ? static_cast<std::size_t>(annots.getArrayNItems()) : 0;
}

// The pages copied so far, with what the later steps need to know of them.
struct Copies {
    // One index per source document, made when its first page is met and reused for its other
    // pages.
    std::unordered_map<const QPDF*, std::unique_ptr<PDFDestinations>> indexes;
    // The value is a position in the output, and so also an index into `copies`.
    std::unordered_map<PageKey, int> firstCopy;  // each source page's first copy
    std::vector<Copy> copies;
};

// Copies the pages in order into the output.
Outcome<Done> copyPages(const std::vector<PageRef>& pages, QPDFPageDocumentHelper& outputPages, Copies& made,
                        const std::stop_token& stop) {
    for (const PageRef& ref : pages) {
        // Checked before each page; once copying is over, assemble() no longer looks at the stop
        // token and runs to its end.
        if (stop.stop_requested()) return Cancelled{};
        auto& index = made.indexes[ref.document.get()];
        if (!index) index = std::make_unique<PDFDestinations>(*ref.document);
        if (ref.index < 0 || ref.index >= index->pageCount()) return StageFailure{FileFailureReason::encodeFailed()};
        // Links are read before copying: qpdf does not carry references
        // to pages it has not copied yet.
        Copy copy{ref.document.get(), ref.index, collectLinks(*index, ref.index),
                  annotationCount(index->page(ref.index).getObjectHandle())};
        outputPages.addPage(index->page(ref.index), false);
        // emplace keeps an existing entry, so the first copy wins: for pages A, B, A the map holds
        // A at 0 and B at 1, and the third page appears only in `copies`.
        made.firstCopy.emplace(PageKey{ref.document.get(), ref.index}, static_cast<int>(made.copies.size()));
        made.copies.push_back(std::move(copy));
    }
    return Done{};
}

// Form fields follow their widgets onto the copies; the annotations of a
// second copy of a page without a form become its own. The new fields are
// returned.
std::set<QPDFObjGen> fixCopiedAnnotations(QPDF& output, std::vector<QPDFPageObjectHelper>& copied, const Copies& made) {
    QPDFAcroFormDocumentHelper outputForms(output);
    std::unordered_map<const QPDF*, std::unique_ptr<QPDFAcroFormDocumentHelper>> sourceForms;
    std::set<QPDFObjGen> newFields;
    for (std::size_t k = 0; k < made.copies.size(); ++k) {
        QPDFObjectHandle page = copied[k].getObjectHandle();
        QPDF& source = *made.copies[k].source;
        auto& forms = sourceForms[&source];
        // One form helper per source, shared by all its pages.
        if (!forms) forms = std::make_unique<QPDFAcroFormDocumentHelper>(source);
        if (forms->hasAcroForm()) {
            outputForms.fixCopiedAnnotations(
                page, made.indexes.at(&source)->page(made.copies[k].sourceIndex).getObjectHandle(), *forms, &newFields);
        } else if (made.firstCopy.at(PageKey{&source, made.copies[k].sourceIndex}) != static_cast<int>(k)) {
            // Reached only by repeats: with A, B, A and no form, page 2 differs from A's first
            // copy at 0. The first copy keeps the annotations it was copied with.
            privatiseAnnotations(output, page);
        }
    }
    return newFields;
}

// Lists the new fields in the output's form: only fields whose widgets stand
// on an output page; copies left behind by the transformation are not listed.
void listNewFields(QPDF& output, std::vector<QPDFPageObjectHelper>& copied, const std::set<QPDFObjGen>& newFields) {
    if (newFields.empty()) return;
    QPDFObjectHandle acroForm = output.getRoot().getKey("/AcroForm");
    if (!acroForm.isDictionary()) {
        acroForm = output.makeIndirectObject(QPDFObjectHandle::newDictionary());
        output.getRoot().replaceKey("/AcroForm", acroForm);
    }
    // The array must exist before the fields are read below, whether the form was just made or
    // came without a usable list.
    if (!acroForm.getKey("/Fields").isArray()) acroForm.replaceKey("/Fields", QPDFObjectHandle::newArray());
    std::set<QPDFObjGen> widgets;
    for (QPDFPageObjectHelper& page : copied) {
        QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
        if (!annots.isArray()) continue;
        for (QPDFObjectHandle annotation : annots.getArrayAsVector()) widgets.insert(annotation.getObjGen());
    }
    // A field counts as placed when it is itself a widget on a page, as when field and widget are
    // one object, or when one of its direct kids is.
    auto onAPage = [&](QPDFObjectHandle field) {
        if (widgets.count(field.getObjGen())) return true;
        QPDFObjectHandle kids = field.getKey("/Kids");
        if (!kids.isArray()) return false;
        for (QPDFObjectHandle kid : kids.getArrayAsVector()) {
            if (widgets.count(kid.getObjGen())) return true;
        }
        return false;
    };
    // Fields already in the form are remembered by object id, so that none is listed twice.
    std::set<QPDFObjGen> listed;
    QPDFObjectHandle fields = acroForm.getKey("/Fields");
    for (QPDFObjectHandle field : fields.getArrayAsVector()) listed.insert(field.getObjGen());
    for (const QPDFObjGen& id : newFields) {
        QPDFObjectHandle field = output.getObject(id);
        if (!listed.count(id) && onAPage(field)) fields.appendItem(field);
    }
}

// Points the internal links of one copied page at the first copy of their
// target, and removes those whose target was not copied.
void retargetLinks(QPDFObjectHandle page, const Copy& copy, const Copies& made,
                   std::vector<QPDFPageObjectHelper>& copied) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    // Source and copy pair by position in /Annots; when the copy's list
    // differs in length no pairing is trusted and the clean-up of dangling
    // destinations removes what cannot be re-targeted.
    if (!annots.isArray() || annotationCount(page) != copy.sourceAnnotations) return;
    std::vector<QPDFObjectHandle> list = annots.getArrayAsVector();
    // Removals are only marked here. Erasing at once would shift the later entries, and the
    // positions in `copy.links` would point at the wrong annotations.
    std::vector<bool> removed(list.size(), false);
    for (const PageLink& link : copy.links) {
        // In range because the list is as long as the source's was when the positions were read.
        QPDFObjectHandle annotation = list[link.position];
        // The key uses the copy's own source, as an internal link can only lead to a page of the
        // same document; equal page numbers in another source do not match.
        const auto target = made.firstCopy.find(PageKey{copy.source, link.target});
        if (link.target < 0 || target == made.firstCopy.end() || !annotation.isDictionary()) {
            removed[link.position] = true;
            continue;
        }
        // Repeated pages all lead to the first copy: with A, B, A, a link on B to A goes to output
        // page 0, and so does a link from the last A to itself.
        QPDFObjectHandle destination = freshDestination(
            copied[static_cast<std::size_t>(target->second)].getObjectHandle(), link);
        if (link.viaGoToAction) {
            // A new action replaces the old one whole, so an action shared with another copy stays
            // untouched; other entries of the old action are not kept. Dropping /Dest leaves the
            // annotation with a single target.
            annotation.replaceKey("/A", QPDFObjectHandle::newDictionary(
                                            {{"/S", QPDFObjectHandle::newName("/GoTo")}, {"/D", destination}}));
            annotation.removeKey("/Dest");
        } else {
            annotation.replaceKey("/Dest", destination);
        }
    }
    QPDFObjectHandle kept = QPDFObjectHandle::newArray();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!removed[i]) kept.appendItem(list[i]);
    }
    page.replaceKey("/Annots", kept);
}

}  // namespace

// Gives an empty list for a page index out of range or a document that cannot be read, so callers
// cannot tell these from a page without links.
std::vector<PageLink> links(QPDF& document, int pageIndex) {
    try {
        PDFDestinations source(document);
        if (pageIndex < 0 || pageIndex >= source.pageCount()) return {};
        return collectLinks(source, pageIndex);
    } catch (const std::exception&) {
        return {};
    }
}

// Pages appear in the order of `pages`, and the same page may be given more than once. A null
// document or an index out of range fails the whole job; no partial document is returned.
Result assemble(const std::vector<PageRef>& pages, QPDF* attributeSource, std::stop_token stop) {
    // Held by the output's deleter, which deletes the output before it lets go of this list.
    // Repeated documents simply appear repeatedly.
    std::vector<std::shared_ptr<QPDF>> sources;
    for (const PageRef& ref : pages) {
        if (!ref.document) return StageFailure{FileFailureReason::encodeFailed()};
        sources.push_back(ref.document);
    }
    auto* raw = new QPDF();
    // The sources stay alive as long as the document that reads from them.
    std::shared_ptr<QPDF> output(raw, [sources](QPDF* document) { delete document; });
    try {
        output->setSuppressWarnings(true);
        output->emptyPDF();
        QPDFPageDocumentHelper outputPages(*output);
        Copies made;
        const Outcome<Done> copiedAll = copyPages(pages, outputPages, made, stop);
        if (!succeeded(copiedAll)) return passOn<std::shared_ptr<QPDF>>(copiedAll);

        std::vector<QPDFPageObjectHelper> copied = outputPages.getAllPages();
        // The later passes use one index for both lists, so a difference in length has to stop the
        // work here.
        if (copied.size() != made.copies.size()) return StageFailure{FileFailureReason::encodeFailed()};
        std::set<QPDFObjGen> outputPageIds;
        for (QPDFPageObjectHelper& page : copied) outputPageIds.insert(page.getObjectHandle().getObjGen());

        // The inner call runs first and may give pages new annotations; listNewFields() then reads
        // the widgets from the finished pages. Both come before link repair, which must work on
        // annotations that belong to one copy alone.
        listNewFields(*output, copied, fixCopiedAnnotations(*output, copied, made));
        for (std::size_t k = 0; k < made.copies.size(); ++k) {
            QPDFObjectHandle page = copied[k].getObjectHandle();
            // Re-targeting has to come first: the clean-up would otherwise drop links that still
            // name their target the source's way, and shorten the list that positions refer to.
            retargetLinks(page, made.copies[k], made, copied);
            removeDanglingDestinations(outputPageIds, page);
        }

        // Without a source for attributes, the output gets no /Info entries from here.
        if (attributeSource != nullptr) carryAttributes(*attributeSource, *output);
        return output;
    } catch (const std::exception&) {
        return StageFailure{FileFailureReason::encodeFailed()};
    }
}

}  // namespace vandrel::PDFAssembler
