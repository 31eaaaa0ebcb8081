# Turns a page of doc/ (doc/NAME.1.md) into the markdown that go-md2man
# reads: its title line "# name(1)" becomes the title block, the section
# headings are upper case as in every man page, the name line's dash is the
# one whatis reads, and links to other documents are plain text.
#   cmake -DIN=doc/velkar.1.md -DOUT=velkar.1.md -DVERSION=3.0 -P manpage.cmake
file(READ ${IN} text)
if(NOT text MATCHES "^# ([a-z-]+)\\(([1-9])\\)\n")
  message(FATAL_ERROR "${IN} does not begin with a line \"# name(section)\"")
endif()
set(name ${CMAKE_MATCH_1})
set(section ${CMAKE_MATCH_2})
string(TOUPPER ${name} title)
string(REGEX REPLACE "^# [^\n]*\n"
       "% ${title} ${section} \"\" \"VELKAR ${VERSION}\" \"User Commands\"\n" text "${text}")

string(REGEX MATCHALL "\n## [^\n]*" headings "${text}")
foreach(heading ${headings})
  string(TOUPPER "${heading}" upper)
  string(REPLACE "${heading}\n" "${upper}\n" text "${text}")
endforeach()

string(REGEX REPLACE "(\n## NAME\n+[^\n]*) — " "\\1 - " text "${text}")
string(REGEX REPLACE "\\[([^]\n]*)\\]\\([^)\n]*\\)" "\\1" text "${text}")
file(WRITE ${OUT} "${text}")
