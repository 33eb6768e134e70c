# cmake/assemble_glsl.cmake on small programs of its own: included parts land
# where their line was (also after #version and #extension lines, which must
# stay first), a comment that names #include is left alone, and a missing
# part, a part that includes another or a malformed line stops with a
# message naming the file.
#   cmake -DASSEMBLER=<assemble_glsl.cmake> -DWORK_DIR=<scratch dir> -P test_assemble_glsl.cmake
if(NOT ASSEMBLER OR NOT WORK_DIR)
  message(FATAL_ERROR "ASSEMBLER and WORK_DIR are required")
endif()
set(src "${WORK_DIR}/src")
set(out "${WORK_DIR}/out")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${src}")

set(failures 0)
macro(_fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# Runs the assembler on the programs; sets `rc` and `err`.
function(_assemble programs)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${src} -DOUTPUT_DIR=${out} "-DPROGRAMS=${programs}"
                          -P ${ASSEMBLER}
                  RESULT_VARIABLE result ERROR_VARIABLE error OUTPUT_QUIET)
  set(rc "${result}" PARENT_SCOPE)
  set(err "${error}" PARENT_SCOPE)
endfunction()

file(WRITE "${src}/header.glsl" "// lights\n#define MAX_LIGHTS 2\nuniform mat4 ViewMat4x4;\n")
file(WRITE "${src}/transform.glsl" "mat4 place(vec4 q) { return mat4(q, q, q, q); }\n")
file(WRITE "${src}/one.vert.glsl"
     "#version 120\n#extension GL_EXT_gpu_shader4 : enable\n#define N 4\n#include \"header.glsl\"\n\n"
     "uniform vec4 rotation[N]; // #include \"nothing.glsl\" stays a comment\n"
     "  #  include \"transform.glsl\"\nvoid main() { gl_Position = place(rotation[0]) * gl_Vertex; }\n")
file(WRITE "${src}/two.vert.glsl" "#include \"transform.glsl\"\nvoid main() {}")
file(WRITE "${src}/plain.frag.glsl" "void main() { gl_FragColor = vec4(1.0); }\n")

_assemble("one.vert.glsl;two.vert.glsl;plain.frag.glsl")
if(NOT rc EQUAL 0)
  _fail("assembling the good programs failed: ${err}")
else()
  file(READ "${out}/one.vert.glsl" one)
  string(CONCAT expected
      "#version 120\n#extension GL_EXT_gpu_shader4 : enable\n#define N 4\n// lights\n#define MAX_LIGHTS 2\n"
      "uniform mat4 ViewMat4x4;\n\nuniform vec4 rotation[N]; // #include \"nothing.glsl\" stays a comment\n"
      "mat4 place(vec4 q) { return mat4(q, q, q, q); }\n"
      "void main() { gl_Position = place(rotation[0]) * gl_Vertex; }\n")
  if(NOT one STREQUAL expected)
    _fail("one.vert.glsl assembled as\n${one}\ninstead of\n${expected}")
  endif()
  # The include is the first line and the program has no final line end.
  file(READ "${out}/two.vert.glsl" two)
  if(NOT two STREQUAL "mat4 place(vec4 q) { return mat4(q, q, q, q); }\nvoid main() {}")
    _fail("two.vert.glsl assembled as\n${two}")
  endif()
  file(READ "${out}/plain.frag.glsl" plain)
  file(READ "${src}/plain.frag.glsl" plainSource)
  if(NOT plain STREQUAL plainSource)
    _fail("a program without includes changed: ${plain}")
  endif()
endif()

# Each bad program on its own: the assembler must fail and name the cause.
file(WRITE "${src}/missing.vert.glsl" "#include \"absent.glsl\"\nvoid main() {}\n")
file(WRITE "${src}/nested.glsl" "#include \"header.glsl\"\n")
file(WRITE "${src}/nesting.vert.glsl" "#include \"nested.glsl\"\nvoid main() {}\n")
file(WRITE "${src}/malformed.vert.glsl" "#include \"header.glsl\" trailing\nvoid main() {}\n")
foreach(case IN ITEMS "missing.vert.glsl|absent.glsl" "nesting.vert.glsl|nested.glsl .included by nesting.vert.glsl. includes another file"
                      "malformed.vert.glsl|malformed line" "unknown.vert.glsl|unknown.vert.glsl not found")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 program)
  list(GET case 1 cause)
  _assemble("${program}")
  # CMake wraps long messages.
  string(REGEX REPLACE "[ \t\n]+" " " err "${err}")
  if(rc EQUAL 0)
    _fail("${program} was assembled although it is broken")
  elseif(NOT err MATCHES "${program}" OR NOT err MATCHES "${cause}")
    _fail("${program}: the message does not name \"${cause}\": ${err}")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} assembly case(s) failed")
endif()
message(STATUS "assemble_glsl: all cases passed")
