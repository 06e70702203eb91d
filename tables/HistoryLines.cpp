/*
 * Keeps text lines in one string, with the end offset of each line beside it, and blanks or finds
 * CR and LF bytes in text. A line is written at the end of the buffer and becomes part of the list
 * only when End() records its offset and adds CR LF. Indexing and joining cut views out of that
 * buffer, so a later change to it can leave them dangling. The free helpers work on a caller's
 * string and use SSE2 where the build has it, else a byte loop.
 */
#include "tables/HistoryLines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::string_view HistoryLines::End() {
  // With "ab" and "c" closed the text is "ab", CR LF, "c", CR LF and the ends are 2 and 5, so the
  // next line starts at 7.
  const size_t start = ends_.empty() ? 0 : ends_.back() + 2;
  const size_t end = text_.size();
  ends_.push_back(end);
  text_.append("\r\n", 2);
  // Taken after the append, which may move the buffer.
  return std::string_view(text_.data() + start, end - start);
}

std::string_view HistoryLines::Add(std::string_view line) {
  text_.append(line);
  return End();
}

std::string_view HistoryLines::operator[](size_t i) const {
  const size_t start = StartOf(i);
  return std::string_view(text_).substr(start, ends_[i] - start);
}

std::string_view HistoryLines::Joined() const {
  // Cutting at the last recorded end drops the final CR LF and also a line begun but not yet
  // closed.
  return ends_.empty() ? std::string_view() : std::string_view(text_).substr(0, ends_.back());
}

std::vector<std::string> HistoryLines::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(ends_.size());
  for (size_t i = 0; i < ends_.size(); ++i) lines.emplace_back((*this)[i]);
  return lines;
}

void HistoryLines::clear() {
  text_.clear();
  ends_.clear();
}

void AppendHistoryLine(std::string& text, std::string_view line) {
  const size_t at = text.size();
  text.append(line);
  // Must run before the CR LF is added, and only from at, or the real line ends would be blanked
  // too.
  BlankLineBreaks(text, at);
  text += "\r\n";
}

void BlankLineBreaks(std::string& text, size_t from) {
  if (from >= text.size()) return;
  char* const begin = text.data() + from;
  const size_t n = text.size() - from;
#if defined(__SSE2__)
  // Sixteen bytes a step, the last step overlapping the one before (blanking twice changes
  // nothing); a step without a CR or an LF (almost every one) is only looked at.
  if (n >= 16) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i blank = _mm_set1_epi8(' ');
    auto step = [&](char* at) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf));
      if (_mm_movemask_epi8(breaks) == 0) return;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at),
                       _mm_or_si128(_mm_andnot_si128(breaks, v), _mm_and_si128(breaks, blank)));
    };
    size_t i = 0;
    for (; i + 16 <= n; i += 16) step(begin + i);
    // For n = 20 the loop covers bytes 0 to 15 and this step bytes 4 to 19.
    if (i < n) step(begin + n - 16);
    return;
  }
  // A shorter line at the end of a longer text: the step that ends with it, its bytes before the
  // line left out.
  if (text.size() >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + text.size() - 16));
    const __m128i breaks =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    // Bit 0 is the first byte loaded, so for n = 5 the shift by 11 drops the bytes before the
    // line. A break found here goes on to the byte loop, which writes only inside the line.
    if ((static_cast<unsigned>(_mm_movemask_epi8(breaks)) >> (16 - n)) == 0) return;
  }
#endif
  for (size_t i = 0; i < n; ++i)
    if (begin[i] == '\r' || begin[i] == '\n') begin[i] = ' ';
}

bool HoldsLineBreak(const std::string& text, size_t from) {
  if (from >= text.size()) return false;
  const char* const begin = text.data() + from;
  const size_t n = text.size() - from;
#if defined(__SSE2__)
  // As BlankLineBreaks: sixteen bytes a step, a short line read in the step that ends with it.
  auto breaks = [](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))));
  };
  if (n >= 16) {
    size_t i = 0;
    for (; i + 16 <= n; i += 16)
      if (breaks(begin + i) != 0) return true;
    return i < n && breaks(begin + n - 16) != 0;
  }
  if (text.size() >= 16) return (breaks(text.data() + text.size() - 16) >> (16 - n)) != 0;
#endif
  for (size_t i = 0; i < n; ++i)
    if (begin[i] == '\r' || begin[i] == '\n') return true;
  return false;
}

std::vector<std::string> SplitHistoryLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Text after the last CR LF is not returned; two in a row give an empty line.
  for (size_t end = text.find("\r\n"); end != std::string_view::npos; end = text.find("\r\n", start)) {
    lines.emplace_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}
