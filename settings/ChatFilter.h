#pragma once
// What players type, as the settings ChatFilter and ChatEmoticons shape it. Each routine reads the
// settings' current values, so a change takes effect with the next chat line.
//
// ChatFilter: one term per line, stored in lower case and sorted; terms show as asterisks in chat
// and may not occur in new names. ChatEmoticons: lines "code=emoticon", the code a Unicode code
// point in hexadecimal; an emoticon typed as a word of its own becomes that emoji.
#include <string>
#include <string_view>

// The form in which ChatFilter is stored: blank lines dropped, every line in lower case (blanks
// around it kept), sorted without regard to case (equal lines kept), each followed by CR LF.
std::string NormalizeFilterList(std::string_view text);

// Runs of blanks squeezed to one, then every occurrence of each filter term (any case, also inside
// longer words) replaced by one "*" per character of the term.
std::string ApplyChatFilter(std::string_view text);

// For each emoticon line in order, the emoticon standing between blanks or at either end of the
// text is replaced by its emoji (case counts) and the text trimmed. Because each replacement takes
// the blank in front of the next word, of two emoticons one blank apart only the first changes.
// Lines with an empty emoticon or a code that is not a Unicode character change nothing. An empty
// emoticon list leaves the text as it is.
std::string ApplyEmoticons(std::string_view text);

// Some filter term (as stored, so in lower case) occurs in the text in lower case.
bool HasProfanity(std::string_view text);
