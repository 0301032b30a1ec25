#pragma once

// The desktop's list of recently used files: the freedesktop.org bookmark file that GTK's Open
// dialogs add every opened file to and show as "Recent".

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace vandrel::RecentFiles {

// <data>/recently-used.xbel, where GTK keeps it.
std::filesystem::path listFile();

// One writing of the list. GTK and this module replace the list whole, so a new writing is a new
// file even when it lands within the clock tick of the one before and keeps its time.
struct Version {
    std::int64_t modifiedNanoseconds = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    bool operator==(const Version&) const = default;
};

// The list's writing now; none when it cannot be read.
std::optional<Version> versionOf(const std::filesystem::path& list);

// Whether the list holds `file`; false also when it cannot be read.
bool holds(const std::filesystem::path& list, const std::filesystem::path& file);

enum class PutBack {
    notListed,         // the list does not hold the copy, or cannot be read: left as it is
    putInPlace,        // the original stands where the copy stood
    notWritten,        // the list holds the copy but could not be written: left as it is
    keptBeingWritten,  // other programs wrote the list at every attempt: left as they wrote it
    exchangeRefused,   // the list's file system can't exchange two files, so can't be written safely: left as it is
};

// Where another program's writing can land inside one replacement of the list, for tests to put one
// there: after the list was last looked at and before ours goes in, and between the exchange that
// puts ours in and the one that puts back a writing it displaced.
struct Interleaving {
    std::function<void()> beforeExchange;
    std::function<void()> betweenExchanges;
};

// Puts `original` in the list where it holds `copy`, as though the person had opened the original:
// the copy's entry goes, its programs, their counts and its times pass to the original's entry,
// which is made when the list has none. The list is written again as GTK writes it (replaced at
// once, readable by the user only). Another program's writing that lands between our reading and
// our writing is never replaced: the list is read again, up to a few times, and what another
// program added or changed in a list that held ours for a moment is written with it. The list is
// replaced only by an exchange, which shows what it displaced; where the file system has none,
// it is left as it is.
PutBack putOriginalInPlaceOfCopy(const std::filesystem::path& list, const std::filesystem::path& copy,
                                 const std::filesystem::path& original, const Interleaving& interleaving = {});

}  // namespace vandrel::RecentFiles
