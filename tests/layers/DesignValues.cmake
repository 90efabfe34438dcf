# Fails when a view outside the design system works out a colour or sets a text
# size itself: every translucent colour is a named `Looks.wash` (or another entry
# of `Looks`) and every text size a `Typo` style. Run as
#   cmake -DSOURCE_DIR=<src> -P DesignValues.cmake
# `ui/design/` under SOURCE_DIR, where the entries are made, is left out.
cmake_minimum_required(VERSION 3.25)

file(GLOB_RECURSE views RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.qml)
set(report "")
foreach(view IN LISTS views)
  if(view MATCHES "^ui/design/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${view} lines REGEX "Qt\\.rgba\\(|font\\.pixelSize[ \t]*:")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    # kept as text, not a list: a QML line may hold `;`
    if(line MATCHES "Qt\\.rgba\\(")
      string(APPEND report "\n  ${view}: '${line}' works out a colour: name it in Looks")
    endif()
    if(line MATCHES "font\\.pixelSize[ \t]*:")
      string(APPEND report "\n  ${view}: '${line}' sets a text size: use a Typo style")
    endif()
  endforeach()
endforeach()

if(report)
  message(FATAL_ERROR "views that bypass the design system:${report}")
endif()
message(STATUS "${SOURCE_DIR}: every view takes its colours and text styles from the design system")
