#pragma once

// What the facts known so far say of a selection, counted as facts come and go.

#include <cstddef>
#include <filesystem>
#include <map>
#include <vector>

#include "core/file_facts.h"

namespace vandrel {

// How many of the selected files have facts, and how many of those the system refused to let be
// read, could not be read at all (or are damaged), or can be changed (and of these, how many are PDFs). Kept up to
// date one file at a time, so that a selection of thousands answers at once what the views ask
// after every change. A file selected twice counts twice.
class SelectionTally {
public:
    using Url = std::filesystem::path;

    // Counts `selection` anew over the facts known of it.
    void recount(const std::vector<Url>& selection, const std::map<Url, FileFacts>& facts);
    // The facts of `url` became known, or are forgotten; nothing for a file not selected.
    void add(const Url& url, const FileFacts& facts) { change(url, facts, true); }
    void remove(const Url& url, const FileFacts& facts) { change(url, facts, false); }

    // Whether `url` is selected, looked up rather than searched for among thousands.
    bool contains(const Url& url) const { return timesSelected_.contains(url); }

    // Of a known format and not locked: what a render can change.
    static bool isChangeable(const FileFacts& facts) { return facts.format && !facts.isLocked; }
    // Named as a picture or a PDF (notes.jpg) while what it holds is neither: the engines find it
    // damaged, and so does the bar, which judges a file by what it holds.
    static bool isDamaged(const Url& url, const FileFacts& facts);
    // Can't be read at all, or is damaged.
    static bool isUnreadable(const Url& url, const FileFacts& facts) {
        return facts.unreadable.has_value() || isDamaged(url, facts);
    }

    std::size_t known() const { return known_; }
    std::size_t readBlocked() const { return readBlocked_; }
    std::size_t unreadable() const { return unreadable_; }
    std::size_t changeable() const { return changeable_; }
    std::size_t changeablePDFs() const { return changeablePDFs_; }

private:
    void change(const Url& url, const FileFacts& facts, bool added);

    std::map<Url, std::size_t> timesSelected_;
    std::size_t known_ = 0;
    std::size_t readBlocked_ = 0;
    std::size_t unreadable_ = 0;
    std::size_t changeable_ = 0;
    std::size_t changeablePDFs_ = 0;
};

}  // namespace vandrel
