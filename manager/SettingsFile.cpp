/*
 * Saves the settings list as a two-line JSON text file and applies such a file to a list again.
 * Export builds the whole text in memory before it opens the file. Import decodes the bytes to
 * UTF-8, splits them into lines, checks the first and passes each known pair of the second to
 * SettingList::Set. Both directions share the header prefix, so changing it would make files
 * exported earlier unreadable.
 */
#include "manager/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "manager/ManagerJson.h"
#include "platform/UniqueFd.h"

namespace hallkeeper {

namespace {

const char kBom[] = "\xEF\xBB\xBF";
// Left without its closing brace so that export can append the version and import can match the
// prefix whatever version follows.
const char kHeader[] = "{\"FileType\":\"ManagerSettings\"";

// Code point 20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Utf16ToUtf8(const std::string& bytes, size_t from, bool bigEndian) {
  std::string out;
  auto unit = [&](size_t i) -> uint32_t {
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    uint32_t u = unit(i);
    // Two surrogates form one code point: D83D and DE00 give 10000 + F400 + 200 = 1F600 in
    // hexadecimal. A surrogate without its partner becomes U+FFFD below, and an odd last byte is
    // ignored.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? 0xFFFD : u);
  }
  return out;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A final line end adds no empty line, so an exported text comes back as exactly two lines.
  while (start < text.size()) {
    size_t at = text.find('\n', start);
    std::string line = text.substr(start, at == std::string::npos ? std::string::npos : at - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return lines;
}

}  // namespace

std::string DecodeTextFile(const std::string& bytes) {
  if (bytes.compare(0, 3, kBom) == 0) return bytes.substr(3);
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return Utf16ToUtf8(bytes, 2, false);
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return Utf16ToUtf8(bytes, 2, true);
  return bytes;
}

std::string ExportSettingsText(const SettingList& list) {
  std::string values;
  for (const TPropRec& rec : list.Records()) {
    if (rec.Name == "AdminHash") continue;  // see the header
    values += (values.empty() ? "{" : ",") + JsonQuote(rec.Name) + ":" + JsonQuote(rec.Value);
  }
  values += "}";
  return std::string(kBom) + kHeader + ",\"Version\":\"7.33\"}\r\n" + values + "\r\n";
}

std::string ExportSettingsFile(const SettingList& list, const std::string& path) {
  std::string text = ExportSettingsText(list);
  // The mode applies only to a newly created file. An existing one keeps its own, so fchmod has to
  // come before any text is written.
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd) return path + ": " + std::strerror(errno);
  // An older file may have been readable by others; this one holds a password.
  ::fchmod(fd.Get(), 0600);
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so done marks where the next round continues.
    ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return path + ": " + std::strerror(errno);
    done += static_cast<size_t>(n);
  }
  // Release gives up the descriptor so that it is closed just once. The result is checked because
  // some file systems report a failed write only here.
  if (::close(fd.Release()) != 0) return path + ": " + std::strerror(errno);
  return {};
}

ImportResult ImportSettingsText(const std::string& text, SettingList& list) {
  std::vector<std::string> lines = Lines(DecodeTextFile(text));
  if (lines.size() < 2 || lines[0].compare(0, sizeof kHeader - 1, kHeader) != 0) return ImportResult::NotSettingsFile;
  bool any = false;
  for (const auto& [name, value] : ParseJsonObject(lines[1], false)) {
    // Unknown names are skipped and don't fail the import; a line with nothing else yields
    // NoneFound.
    if (!list.Find(name)) continue;
    list.Set(name, value);
    any = true;
  }
  return any ? ImportResult::Imported : ImportResult::NoneFound;
}

}  // namespace hallkeeper
