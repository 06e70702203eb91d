#pragma once
// The raw-data resources built into the program (client and console files, images, sounds).
// The generated resource source registers its table once at load; lookups are by exact name.
#include <cstddef>
#include <string_view>

struct TResource {
  std::string_view Name;
  std::string_view Data;  // bytes that live as long as the program
};

// Adds a table of resources (kept by pointer; a later entry of the same name wins).
void RegisterResources(const TResource* table, size_t count);
// The bytes of the named resource; false when there is none.
bool FindResource(std::string_view name, std::string_view& data);
