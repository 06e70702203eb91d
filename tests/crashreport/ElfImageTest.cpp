// The image tools on the real files of this process: the C library's exports and version, and
// the server program's own version note.
#include "crashreport/ElfImage.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <gtest/gtest.h>

#include "crashreport/ModuleList.h"

namespace {

// The C library's own definition of a function (a sanitizer's program defines many in front of it).
uintptr_t InLibc(const char* name) {
  static void* const handle = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  return reinterpret_cast<uintptr_t>(handle ? dlsym(handle, name) : nullptr);
}

TModule LibcModule() {
  TModule libc;
  ModuleOfAddress(InLibc("getpid"), libc);
  return libc;
}

TEST(ElfImage, TheCLibrarysExportsByAddressAndByName) {
  const TModule libc = LibcModule();
  ASSERT_NE(libc.Handle, 0u);
  for (const char* name : {"getpid", "fputs", "qsort"}) {
    const uintptr_t address = InLibc(name);
    ASSERT_NE(address, 0u) << name;
    EXPECT_EQ(ImageProcAddress(libc.Handle, name), address) << name;
    // An alias may come first; whatever name is given leads to the same function.
    const std::string exported = ExportNameOf(libc.Handle, address);
    ASSERT_FALSE(exported.empty()) << name;
    EXPECT_EQ(InLibc(exported.c_str()), address) << exported;
    // Inside the function: its export and its start; not at an address it does not start.
    uintptr_t start = 0;
    EXPECT_FALSE(NearestExportFunction(libc.Handle, address + 1, &start).empty()) << name;
    EXPECT_EQ(start, address) << name;
    EXPECT_EQ(ExportNameOf(libc.Handle, address + 1), "") << name;
  }
  EXPECT_EQ(ImageProcAddress(libc.Handle, "no_such_function_here"), 0u);
}

TEST(ElfImage, VersionsFromNotesSymbolVersionsAndFileNames) {
  // The C library defines its symbol versions up to its own release.
  EXPECT_EQ(FileVersionText(LibcModule().Path), gnu_get_libc_version());
  // The server stamps its version as a package note.
  EXPECT_EQ(FileVersionText(CARDHALL_BINARY), "7.33");
  // A test program has none of them; a missing file has nothing to say.
  TModule self;
  ASSERT_TRUE(ModuleOfAddress(reinterpret_cast<uintptr_t>(&LibcModule), self));
  EXPECT_EQ(FileVersionText(self.Path), "");
  EXPECT_EQ(FileVersionText("/nonexistent/libx.so.1"), "");
}

}  // namespace
