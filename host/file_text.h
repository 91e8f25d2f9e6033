// file_text.h: text taken from a model file, made fit for an error line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace voxira::host {

// The most of a file's text an error line quotes.
constexpr std::size_t kQuotedCharacters = 60;

// Text from a file in double quotes: at most kQuotedCharacters of it, "..." after when
// there was more, and control bytes (and bytes past ASCII) shown as \n, \t, \xNN.
std::string quoteFileText(std::string_view text);

// At most `most` bytes of `text`, control bytes (and bytes past ASCII) shown as \n, \t,
// \xNN, "..." after when there was more: one line, whatever the bytes were.
std::string printable(std::string_view text, std::size_t most);

// A reason that may hold a file's text as one plain line: every quoted run of it ("...")
// cut to kQuotedCharacters, control bytes escaped, and no longer than `most` in all.
std::string plainReason(std::string_view reason, std::size_t most = 300);

}  // namespace voxira::host
