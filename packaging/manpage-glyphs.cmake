# Gives a man page made by go-md2man a stand-in for each PC character it
# shows that a terminal without it lacks (Cyrillic, capital or small, under
# the C locale): the character's code in code page 866, as "80h". groff uses
# a stand-in only where the output device has no glyph of its own.
#   cmake -DPAGE=man/man1/velkar.1 -P manpage-glyphs.cmake
set(stand_ins
  0410=80h 0411=81h 0412=82h 0413=83h 0414=84h 0415=85h 0416=86h 0417=87h
  0418=88h 0419=89h 041A=8Ah 041B=8Bh 041C=8Ch 041D=8Dh 041E=8Eh 041F=8Fh
  0420=90h 0421=91h 0422=92h 0423=93h 0424=94h 0425=95h 0426=96h 0427=97h
  0428=98h 0429=99h 042A=9Ah 042B=9Bh 042C=9Ch 042D=9Dh 042E=9Eh 042F=9Fh
  0430=A0h 0431=A1h 0432=A2h 0433=A3h 0434=A4h 0435=A5h 0436=A6h 0437=A7h
  0438=A8h 0439=A9h 043A=AAh 043B=ABh 043C=ACh 043D=ADh 043E=AEh 043F=AFh
  0440=E0h 0441=E1h 0442=E2h 0443=E3h 0444=E4h 0445=E5h 0446=E6h 0447=E7h
  0448=E8h 0449=E9h 044A=EAh 044B=EBh 044C=ECh 044D=EDh 044E=EEh 044F=EFh
  0401=F0h 0451=F1h 0404=F2h 0454=F3h 0407=F4h 0457=F5h 040E=F6h 045E=F7h
  2116=FCh 263A=01h 266A=0Dh)
set(requests "")
foreach(entry ${stand_ins})
  string(REPLACE "=" ";" pair ${entry})
  list(GET pair 0 code)
  list(GET pair 1 shown)
  string(APPEND requests ".fchar \\[u${code}] ${shown}\n")
endforeach()
file(READ ${PAGE} text)
string(FIND "${text}" "\n.TH " at)
if(at LESS 0)
  message(FATAL_ERROR "${PAGE} has no .TH line")
endif()
math(EXPR from "${at} + 1")
string(SUBSTRING "${text}" ${from} -1 rest)
string(FIND "${rest}" "\n" length)
math(EXPR split "${from} + ${length} + 1")
string(SUBSTRING "${text}" 0 ${split} head)
string(SUBSTRING "${text}" ${split} -1 tail)
file(WRITE ${PAGE} "${head}${requests}${tail}")
