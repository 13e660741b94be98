# Writes the GResource description of every file under DIR, with paths relative to DIR, under
# the prefix PREFIX, to OUT. Run as: cmake -DDIR=… -DPREFIX=… -DOUT=… -P page_resource.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${DIR} ${DIR}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${PREFIX}\">\n")
foreach(file IN LISTS files)
  string(REPLACE "&" "&amp;" file "${file}")
  string(REPLACE "<" "&lt;" file "${file}")
  string(REPLACE ">" "&gt;" file "${file}")
  string(APPEND xml "    <file>${file}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${OUT} "${xml}")
