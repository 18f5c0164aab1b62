# Resource scripts (.rc) compiled with llvm-rc into the 32-bit .res format.
#
# The script is preprocessed by the C compiler first (so it may #include the
# project's headers for its IDs), then compiled with -no-preprocess; input
# text is UTF-8.
#
# orvu_add_resources(TARGET RCFILE): the .res image becomes an ELF note
# (owner "ORVU") of TARGET, which the host layer's resource functions find
# through the module's program headers: every module carries its own, with
# no exported symbol needed.
#
# orvu_resource_module(NAME RCFILE [DEPENDS file...]): a resource-only
# module, the .res file itself, as bin/NAME (LoadLibraryExW maps it as a data
# file); DEPENDS names files the script takes in (pictures made at build time).

find_program(ORVU_LLVM_RC NAMES llvm-rc llvm-rc-16 llvm-rc-15 llvm-rc-14 llvm-rc-13)

# _orvu_compile_rc(RCFILE OUT): adds the commands that make OUT.
function(_orvu_compile_rc rc out)
  set(extra ${ARGN})
  if(NOT ORVU_LLVM_RC)
    message(FATAL_ERROR "llvm-rc is needed for ${rc} (Debian package llvm)")
  endif()
  get_filename_component(rcdir ${rc} DIRECTORY)
  get_filename_component(outname ${out} NAME)
  set(pre ${CMAKE_CURRENT_BINARY_DIR}/${outname}.rc)
  file(GLOB headers CONFIGURE_DEPENDS ${rcdir}/*.h ${rcdir}/*.rc ${ORVU_INCLUDE}/*.h)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_C_COMPILER} -E -P -x c -DRC_INVOKED -I${rcdir} -I${ORVU_INCLUDE} -I${ORVU_WIN_INCLUDE}
            ${rc} -o ${pre}
    # The input goes by a relative name: llvm-rc takes an absolute path such
    # as /check/... for one of its slash options.
    COMMAND ${ORVU_LLVM_RC} -no-preprocess /C 65001 /I ${rcdir} /FO ${out} ${outname}.rc
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${rc} ${headers} ${extra}
    COMMENT "Compiling resources ${outname}"
    VERBATIM)
endfunction()

function(orvu_add_resources target rc)
  get_filename_component(rc ${rc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  _orvu_compile_rc(${rc} ${res})
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${target}_res.c)
  # The note: namesz, descsz, type, "ORVU\0" padded to 8, then the image.
  file(WRITE ${src}.in
"// Generated: the resources of ${target}.
__asm__(
  \".pushsection .note.orvu.res,\\\"a\\\",@note\\n\"
  \".balign 4\\n\"
  \".long 5\\n\"
  \".long 2f - 1f\\n\"
  \".long 0x53455255\\n\"
  \".asciz \\\"ORVU\\\"\\n\"
  \".balign 4\\n\"
  \"1:\\n\"
  \".incbin \\\"${res}\\\"\\n\"
  \"2:\\n\"
  \".balign 4\\n\"
  \".popsection\\n\");
")
  configure_file(${src}.in ${src} COPYONLY)
  set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS ${res})
  target_sources(${target} PRIVATE ${src})
  add_custom_target(${target}_res DEPENDS ${res})
  add_dependencies(${target} ${target}_res)
endfunction()

function(orvu_resource_module name rc)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEPENDS")
  get_filename_component(rc ${rc} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_BINARY_DIR}/bin/${name})
  _orvu_compile_rc(${rc} ${out} ${arg_DEPENDS})
  string(MAKE_C_IDENTIFIER ${name} tname)
  add_custom_target(res_${tname} ALL DEPENDS ${out})
endfunction()
