# Fails when a view outside the design system makes a colour or a text size
# itself, in any of QML's spellings: every colour is an entry of the theme's
# colours, `Looks` or `Tones`, and every font and line height a `Typo` style, which
# a text shows as a `TypoText`. Run as
#   cmake -DSOURCE_DIR=<src> -P DesignValues.cmake
# `ui/design/` under SOURCE_DIR, where the entries are made, is left out.
cmake_minimum_required(VERSION 3.25)

# Each spelling as a pattern and what it does, in pairs.
set(spellings
    "Qt\\.(rgba|hsla|hsva|alpha|tint|lighter|darker)\\(" "works out a colour: name it in Looks"
    "[\"']#[0-9A-Fa-f]+[\"']" "writes a colour out: name it in the theme or Looks"
    "[cC]olor[ \t]*(:|:.*[^= \t!])[ \t]*[\"'][a-z]+[\"']" "names a colour: take it from the theme or Looks"
    "Qt\\.font\\(" "makes a font: use a Typo style"
    "(pixelSize|pointSize)[ \t]*:" "sets a text size: use a Typo style"
    "font\\.(family|weight|bold|italic|letterSpacing|capitalization)[ \t]*:" "sets a part of a font: use a Typo style"
    "lineHeight[ \t]*:(.*[^A-Za-z0-9_.])?[0-9]" "sets a line height: use a Typo style")

file(GLOB_RECURSE views RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.qml)
set(report "")
foreach(view IN LISTS views)
  if(view MATCHES "^ui/design/")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${view} lines)
  foreach(line IN LISTS lines)
    # the type each line's object is of, by its indentation: a styled text is a
    # TypoText, whose colour and line height come with its font
    set(depth 0)
    if(line MATCHES "^( +)")
      string(LENGTH "${CMAKE_MATCH_1}" depth)
    endif()
    if(line MATCHES "^ *([A-Za-z.]+: *)?([A-Z][A-Za-z.]*) *{ *$")
      set(owner_${depth} ${CMAKE_MATCH_2})
    endif()
    math(EXPR above "${depth} - 4")
    if((line MATCHES "^ *font: *Typography\\.font\\(" AND owner_${above} STREQUAL "Text")
       OR line MATCHES "(^|[^A-Za-z])Text *{.*font: *Typography\\.font\\(")
      string(STRIP "${line}" shown)
      string(APPEND report "\n  ${view}: '${shown}' styles a Text apart from its colour: write a TypoText")
    endif()
    string(STRIP "${line}" line)
    # kept as text, not a list: a QML line may hold `;`. "transparent" is no colour
    # of its own
    string(REPLACE "\"transparent\"" "" bare "${line}")
    set(rest ${spellings})
    while(rest)
      list(POP_FRONT rest pattern what)
      if(bare MATCHES "${pattern}")
        string(APPEND report "\n  ${view}: '${line}' ${what}")
      endif()
    endwhile()
  endforeach()
endforeach()

if(report)
  message(FATAL_ERROR "views that bypass the design system:${report}")
endif()
message(STATUS "${SOURCE_DIR}: every view takes its colours and text styles from the design system")
