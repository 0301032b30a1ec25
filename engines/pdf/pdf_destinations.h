#pragma once

// The pages and named destinations a document's links and bookmarks lead to.

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vandrel {

// Where the links and bookmarks of one document lead: its pages by object id
// and its named destinations. Lives with the document, on one thread.
class PDFDestinations {
public:
    explicit PDFDestinations(QPDF& document);

    int pageCount() const { return static_cast<int>(pages_.size()); }
    QPDFPageObjectHelper& page(int index) { return pages_.at(static_cast<std::size_t>(index)); }

    // The local destination of an annotation (its go-to action's, else its
    // own) and whether it came from the action.
    static std::optional<std::pair<QPDFObjectHandle, bool>> destinationOf(QPDFObjectHandle annotation);

    // Follows names and /D dictionaries to an explicit destination array;
    // null when there is none.
    QPDFObjectHandle explicitDestination(QPDFObjectHandle destination);

    // The 0-based index of the page an explicit destination names, or -1.
    int targetOf(QPDFObjectHandle destination) const;

    // explicitDestination, then targetOf.
    int pageOf(QPDFObjectHandle destination) { return targetOf(explicitDestination(destination)); }

private:
    QPDFObjectHandle named(const std::string& treeKey, const std::string& dictKey);

    QPDF& document_;
    std::vector<QPDFPageObjectHelper> pages_;
    std::map<QPDFObjGen, int> indexByObject_;
};

}  // namespace vandrel
