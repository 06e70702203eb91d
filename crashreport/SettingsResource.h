#pragma once
// The exception library's settings as the program carries them: a component stream ("TPF0", the
// class "TZubExcept", the object "zubExcept", then typed properties) written by
// tools/make_settings_resource and built into the program. The parser turns it into the entries
// of a settings table.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

struct TZEProperty;

// The stream built into this program.
std::string_view ProgramSettingsStream();

// Appends the properties of a stream to props. A stream that does not begin with the expected
// header yields no entries. An unknown value type stops the parse; the entries before it stay and
// error says "Internal error: Invalid settings resource ($NN).". capacity follows the table's
// growth: 147 entries at first, 20 more whenever it is full. False on a stopped parse.
bool ParseSettingsResource(std::string_view stream, std::deque<TZEProperty>& props, size_t& capacity,
                           std::string* error = nullptr);
