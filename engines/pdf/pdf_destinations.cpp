/*
 * Resolves link and bookmark destinations to 0-based page numbers. The constructor indexes the
 * pages by object id; a raw destination then goes through explicitDestination, which follows names
 * by way of named, and targetOf looks the resulting array up in that index.
 */
#include "engines/pdf/pdf_destinations.h"

#include <qpdf/QPDFNameTreeObjectHelper.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

namespace vandrel {

PDFDestinations::PDFDestinations(QPDF& document) : document_(document) {
    pages_ = QPDFPageDocumentHelper(document).getAllPages();
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // emplace keeps the first index if an id comes twice.
        indexByObject_.emplace(pages_[i].getObjectHandle().getObjGen(), static_cast<int>(i));
    }
}

std::optional<std::pair<QPDFObjectHandle, bool>> PDFDestinations::destinationOf(QPDFObjectHandle annotation) {
    QPDFObjectHandle action = annotation.getKey("/A");
    // An action of another kind, such as /URI, falls through to /Dest.
    if (action.isDictionary() && action.getKey("/S").isNameAndEquals("/GoTo") && action.hasKey("/D")) {
        return std::pair{action.getKey("/D"), true};
    }
    if (annotation.hasKey("/Dest")) return std::pair{annotation.getKey("/Dest"), false};
    return std::nullopt;
}

QPDFObjectHandle PDFDestinations::explicitDestination(QPDFObjectHandle destination) {
    // A few hops only: a name may lead to a dictionary holding the array,
    // and a hostile file may make names lead to each other.
    for (int hop = 0; hop < 4; ++hop) {
        if (destination.isArray()) return destination;
        if (destination.isDictionary()) {
            destination = destination.getKey("/D");
        } else if (destination.isName()) {
            // Name tree keys carry no slash while dictionary keys do: /Intro is sought as "Intro"
            // and "/Intro".
            destination = named(destination.getName().substr(1), destination.getName());
        } else if (destination.isString()) {
            destination = named(destination.getUTF8Value(), "/" + destination.getUTF8Value());
        } else {
            break;
        }
    }
    // An array must turn up by the fourth pass. Name, dictionary, array takes three.
    return QPDFObjectHandle::newNull();
}

int PDFDestinations::targetOf(QPDFObjectHandle destination) const {
    // Names are not resolved here, so pass the result of explicitDestination.
    if (!destination.isArray() || destination.getArrayNItems() < 1) return -1;
    QPDFObjectHandle page = destination.getArrayItem(0);
    if (page.isIndirect()) {
        const auto found = indexByObject_.find(page.getObjGen());
        return found == indexByObject_.end() ? -1 : found->second;
    }
    if (page.isInteger()) {
        const long long index = page.getIntValue();
        // In a document of three pages, 2 gives 2 and 3 gives -1.
        return index >= 0 && index < pageCount() ? static_cast<int>(index) : -1;
    }
    return -1;
}

QPDFObjectHandle PDFDestinations::named(const std::string& treeKey, const std::string& dictKey) {
    QPDFObjectHandle root = document_.getRoot();
    QPDFObjectHandle dests = root.getKey("/Dests");
    if (dests.isDictionary() && dests.hasKey(dictKey)) return dests.getKey(dictKey);
    QPDFObjectHandle names = root.getKey("/Names");
    if (names.isDictionary() && names.getKey("/Dests").isDictionary()) {
        // false turns off qpdf's automatic repair, so a lookup leaves the tree as it is.
        QPDFNameTreeObjectHelper tree(names.getKey("/Dests"), document_, false);
        QPDFObjectHandle found;
        if (tree.findObject(treeKey, found)) return found;
    }
    return QPDFObjectHandle::newNull();
}

}  // namespace vandrel
