// How many columns of a terminal a text takes: the East Asian wide characters (kanji, kana,
// full-width forms) two, combining marks none, everything else one.
#pragma once

#include <string>
#include <string_view>

namespace tl::cli {

int TextColumns(std::string_view utf8);

// The longest start of `utf8` that takes at most `columns` columns, cut between characters.
std::string CutToColumns(std::string_view utf8, int columns);

} // namespace tl::cli
