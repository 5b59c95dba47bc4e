// How many columns of a terminal a text takes: the East Asian wide characters (kanji, kana,
// full-width forms) two, combining marks none, everything else one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tl::cli {

int TextColumns(std::string_view utf8);

// The longest start of `utf8` that takes at most `columns` columns, cut between characters.
std::string CutToColumns(std::string_view utf8, int columns);

// `rows` as lines of a table, each starting with `indent`: every cell padded with blanks to
// the columns of the widest cell above or below it and two more, so that each column's cells
// start at the same terminal column however many columns their characters take (the last cell
// of a line is not padded).
std::string TableText(const std::vector<std::vector<std::string>>& rows, std::string_view indent);

} // namespace tl::cli
