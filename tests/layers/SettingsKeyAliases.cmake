# Fails when a source file gives a settings key a second name. Run as
#   cmake -DSOURCE_DIR=<src> -P SettingsKeyAliases.cmake
# Every settings key is defined once, in platform/SettingsKeys.h, and every use
# writes it as `SettingsKeys::x`. An alias member once hid a .cpp's own constant of
# the same name, and the class's functions silently took the one for the other.
# So, two rules:
# - No file declares a `QString` (or `auto`), copy, reference or pointer, that is
#   set from a `SettingsKeys::` value: no alias member, no file-local copy, no
#   local. Comparing with, passing or listing `SettingsKeys::x` is fine.
# - A .cpp's file-scope constant (a `const`/`constexpr` declaration at the start of
#   a line, as in its unnamed namespace) takes no name that its header of the same
#   name gives an (indented) member: inside the class the member would win.
# - Nor does a class's .cpp (one with a header of the same name) keep a file-scope
#   text constant named `...Key`: a settings key is `SettingsKeys::x`, and a JSON
#   field's key is written once, in its record's field list (platform/JsonFields.h).
cmake_minimum_required(VERSION 3.25)

set(name "[A-Za-z_][A-Za-z0-9_]*")
set(alias "(QString|auto)[ \t]*(const[ \t]*)?[&*]?[ \t]*${name}[ \t]*[={][ \t]*&?[ \t]*SettingsKeys::")
set(file_constant "^((static|inline|constexpr|const)[ \t]+)+[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ \t&*](${name})[ \t]*[={;[]")
set(text_type "(QString|QLatin1String|QLatin1StringView|QStringView|QByteArray|QByteArrayView|char|auto|std::string_view)")
set(key_constant "^((static|inline|constexpr|const)[ \t]+)+${text_type}[ \t&*]+([A-Za-z0-9_]*Key)[ \t]*[={;[]")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
list(REMOVE_ITEM sources platform/SettingsKeys.h)
set(violations "")
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} aliases REGEX "${alias}")
  foreach(line IN LISTS aliases)
    string(REGEX MATCH "^[^;]*" line "${line}")
    string(STRIP "${line}" line)
    list(APPEND violations "${source}: '${line}' names a settings key again, where SettingsKeys:: should be written")
  endforeach()

  string(REGEX REPLACE "\\.cpp$" ".h" header "${source}")
  if(header STREQUAL source OR NOT EXISTS ${SOURCE_DIR}/${header})
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} keys REGEX "${key_constant}")
  foreach(line IN LISTS keys)
    string(REGEX MATCH "${key_constant}" unused "${line}")
    list(APPEND violations "${source}: the file-local key '${CMAKE_MATCH_4}' belongs in SettingsKeys or in a field list")
  endforeach()
  file(STRINGS ${SOURCE_DIR}/${source} constants REGEX "${file_constant}")
  foreach(line IN LISTS constants)
    string(REGEX MATCH "${file_constant}" unused "${line}")
    set(constant "${CMAKE_MATCH_3}")
    file(STRINGS ${SOURCE_DIR}/${header} members
         REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ \t&*]${constant}[ \t]*[={;[]")
    list(FILTER members EXCLUDE REGEX "^[ \t]+return[ \t]")
    if(members)
      list(APPEND violations "${source}: the file-local '${constant}' has the name of a member in ${header}")
    endif()
  endforeach()
endforeach()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "settings keys named twice, or hidden:\n  ${text}")
endif()
