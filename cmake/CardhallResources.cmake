# Files built into the program as resources (base/Resources.h): at build time each set of files
# becomes one generated C++ source that pulls the bytes in with the assembler's .incbin (no copy,
# no conversion) and registers them by name when the program loads. A changed file regenerates
# and recompiles its source, so the program always carries what lies on disk.
#
#   cardhall_add_resources(TARGET name ENTRIES RESNAME /path/to/file RESNAME2 /path/file2 ...)
# makes the object library `name`; link its objects with $<TARGET_OBJECTS:name>.
#
#   cardhall_minify_js(OUTPUT out.js SOURCE in.js [more.js ...]) and cardhall_minify_css(...) minify at
# build time with Debian's uglifyjs and cleancss; several scripts become one, in the order given.

if(CMAKE_SCRIPT_MODE_FILE)
  # Script mode: -DLIST=<file of "NAME|PATH" lines> -DOUTPUT=<generated source>.
  file(STRINGS "${LIST}" entries)
  set(asm "")
  set(decls "")
  set(table "")
  set(i 0)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} name)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${entry}" ${from} -1 path)
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "Resource ${name}: ${path} does not exist")
    endif()
    string(REPLACE "\\" "\\\\" path "${path}")
    string(REPLACE "\"" "\\\"" path "${path}")
    set(sym "cardhall_resource_${i}")
    string(APPEND asm "  .globl ${sym}\n  .hidden ${sym}\n  .type ${sym}, @object\n  .balign 16\n${sym}:\n  .incbin \"${path}\"\n  .globl ${sym}_end\n  .hidden ${sym}_end\n${sym}_end:\n  .byte 0\n")
    string(APPEND decls "extern \"C\" const char ${sym}[];\nextern \"C\" const char ${sym}_end[];\n")
    string(APPEND table "    {\"${name}\", std::string_view(${sym}, static_cast<size_t>(${sym}_end - ${sym}))},\n")
    math(EXPR i "${i} + 1")
  endforeach()
  file(WRITE "${OUTPUT}"
"// Generated at build time by cmake/CardhallResources.cmake; do not edit.
#include <string_view>

#include \"base/Resources.h\"

asm(R\"CARDHALL(
  .pushsection .rodata.cardhall_resources, \"a\", @progbits
${asm}  .popsection
)CARDHALL\");

${decls}
namespace {

const TResource kResources[] = {
${table}};

struct Registration {
  Registration() { RegisterResources(kResources, sizeof kResources / sizeof kResources[0]); }
} registration;

}  // namespace
")
  return()
endif()

set(CARDHALL_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(cardhall_add_resources)
  cmake_parse_arguments(R "" "TARGET" "ENTRIES" ${ARGN})
  set(lines "")
  set(files "")
  list(LENGTH R_ENTRIES n)
  math(EXPR last "${n} - 1")
  foreach(k RANGE 0 ${last} 2)
    math(EXPR v "${k} + 1")
    list(GET R_ENTRIES ${k} name)
    list(GET R_ENTRIES ${v} path)
    string(APPEND lines "${name}|${path}\n")
    list(APPEND files ${path})
  endforeach()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}.list)
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${lines}")
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${R_TARGET}.cpp)
  add_custom_command(OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} -DOUTPUT=${source} -P ${CARDHALL_RESOURCES_SCRIPT}
    DEPENDS ${files} ${list_file} ${CARDHALL_RESOURCES_SCRIPT}
    COMMENT "Resources ${R_TARGET}"
    VERBATIM)
  add_library(${R_TARGET} OBJECT ${source})
  target_include_directories(${R_TARGET} PRIVATE ${PROJECT_SOURCE_DIR})
  # The assembler reads the files itself: a changed file must rebuild the object.
  set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS "${files}")
endfunction()

find_program(CARDHALL_UGLIFYJS uglifyjs REQUIRED)
find_program(CARDHALL_CLEANCSS cleancss REQUIRED)

function(cardhall_minify_js)
  cmake_parse_arguments(M "" "OUTPUT" "SOURCE" ${ARGN})
  add_custom_command(OUTPUT ${M_OUTPUT}
    COMMAND ${CARDHALL_UGLIFYJS} ${M_SOURCE} --compress --mangle -o ${M_OUTPUT}
    DEPENDS ${M_SOURCE}
    COMMENT "Minifying ${M_SOURCE}"
    VERBATIM)
endfunction()

function(cardhall_minify_css)
  cmake_parse_arguments(M "" "OUTPUT;SOURCE" "" ${ARGN})
  # Debian's cleancss finds its modules under /usr/share/nodejs, which a Node.js from elsewhere
  # does not search by itself.
  add_custom_command(OUTPUT ${M_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs ${CARDHALL_CLEANCSS} -o ${M_OUTPUT} ${M_SOURCE}
    DEPENDS ${M_SOURCE}
    COMMENT "Minifying ${M_SOURCE}"
    VERBATIM)
endfunction()
