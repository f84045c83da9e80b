# The Linux download: the linux_tarball target of a static tree (preset
# static, static-aarch64) makes rodheat-<version>-linux-<processor>.tar.gz,
# whose one folder of the same name holds rodheat, rodheat-plot with the
# package it runs (rodheat_plot, which it finds beside itself), both manual
# pages and a README. The README is configured in every POSIX tree,
# so that the tests run its examples. Included from the top-level
# CMakeLists.txt, after the manual pages are configured.

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/README-linux.txt.in
               ${CMAKE_CURRENT_BINARY_DIR}/README-linux.txt @ONLY)

if(RODHEAT_STATIC)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(FATAL_ERROR "python3 not found: it is needed to make the Linux download")
  endif()
  if(NOT CMAKE_STRIP)
    message(FATAL_ERROR "strip not found: it is needed to make the Linux download")
  endif()
  set(rodheat_tarball_name
      ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
  set(stage ${CMAKE_CURRENT_BINARY_DIR}/tarball-stage/${rodheat_tarball_name})
  # The plot tool's modules from the sources, not from the build tree's
  # copy, where a run of the tool leaves its compiled files.
  list(TRANSFORM RODHEAT_PLOT_MODULES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/
       OUTPUT_VARIABLE plot_modules)
  # Two builds of the same source give the same bytes: the program is
  # stripped, the archive's times come from SOURCE_DATE_EPOCH or the
  # changelog, its modes and order are fixed (tools/make-tarball).
  add_custom_target(linux_tarball
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/tarball-stage
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_STRIP} -o ${stage}/rodheat $<TARGET_FILE:rodheat>
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/rodheat-plot
            ${CMAKE_CURRENT_BINARY_DIR}/rodheat.1 ${CMAKE_CURRENT_BINARY_DIR}/rodheat-plot.1
            ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/rodheat_plot
    COMMAND ${CMAKE_COMMAND} -E copy ${plot_modules} ${stage}/rodheat_plot
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_BINARY_DIR}/README-linux.txt
            ${stage}/README
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-tarball
            ${CMAKE_CURRENT_BINARY_DIR}/${rodheat_tarball_name}.tar.gz ${stage}
            ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
    DEPENDS rodheat ${plot_modules}
    COMMENT "Making ${rodheat_tarball_name}.tar.gz" VERBATIM)
endif()
