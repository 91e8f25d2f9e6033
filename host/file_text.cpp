// file_text.cpp: a file's bytes in an error line, short and printable, so that a line of
// the file (kilobytes of it, control bytes and all) never reaches the terminal as it is.
#include "host/file_text.h"

#include <cstdio>

namespace voxira::host {

namespace {

void appendEscaped(std::string &out, unsigned char c) {
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
    }
    if (c >= 0x20 && c < 0x7f) {
        out += static_cast<char>(c);
        return;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

}  // namespace

std::string printable(std::string_view text, std::size_t most) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < most; ++i) appendEscaped(out, static_cast<unsigned char>(text[i]));
    if (text.size() > most) out += "...";
    return out;
}

std::string quoteFileText(std::string_view text) {
    std::string out = "\"";
    out += printable(text, kQuotedCharacters);
    out += '"';
    return out;
}

std::string plainReason(std::string_view reason, std::size_t most) {
    const std::size_t open = reason.find('"');
    const std::size_t close = reason.rfind('"');
    std::string out;
    if (open != std::string_view::npos && close > open)
        out = printable(reason.substr(0, open), most) + quoteFileText(reason.substr(open + 1, close - open - 1)) +
              printable(reason.substr(close + 1), most);
    else
        out = printable(reason, most);
    if (out.size() > most) out = out.substr(0, most) + "...";
    return out;
}

}  // namespace voxira::host
