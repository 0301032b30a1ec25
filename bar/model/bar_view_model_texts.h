#pragma once

// Lists the bar words the same way in every sentence that names several
// choices.

#include <string>
#include <vector>

namespace vandrel::barTexts {

// "Merge into PDF", "Merge into PDF or Make one ZIP": the titles as one list of
// choices; none gives "".
std::string eitherOf(const std::vector<std::string>& titles);

}  // namespace vandrel::barTexts
