# The Windows download: the windows_zip target of a Windows build tree makes
# rodheat-<version>-win64.zip (win32 for a 32-bit build), whose one folder of
# the same name holds rodheat.exe, a README.txt written for Windows, the
# manuals as HTML, the plot tool and the licence. The text files have CR LF line ends, so
# that every Windows editor shows their lines, and open on a double click.
# Included from the top-level CMakeLists.txt, after the manual pages are
# configured.

# README.txt's title, underlined to its length.
set(RODHEAT_README_TITLE "rodheat ${PROJECT_VERSION} for Windows")
string(LENGTH "${RODHEAT_README_TITLE}" title_length)
string(REPEAT "=" ${title_length} RODHEAT_README_UNDERLINE)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/README-windows.txt.in
               ${CMAKE_CURRENT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
               ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# The manual, made from the man page's own source when the program is built,
# with its Windows parts in place of the others.
rodheat_require_program(RODHEAT_MANDOC mandoc
  "to make the manual of the Windows download (Debian: mandoc)")
set(RODHEAT_MANUAL_FOR windows)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/doc/rodheat.1.in
               ${CMAKE_CURRENT_BINARY_DIR}/rodheat-windows.1 @ONLY)
unset(RODHEAT_MANUAL_FOR)
set(rodheat_manual_html ${CMAKE_CURRENT_BINARY_DIR}/rodheat.html)
add_custom_command(OUTPUT ${rodheat_manual_html}
  COMMAND ${RODHEAT_MANDOC} -Thtml
          ${CMAKE_CURRENT_BINARY_DIR}/rodheat-windows.1 > ${rodheat_manual_html}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/rodheat-windows.1
          ${CMAKE_CURRENT_SOURCE_DIR}/doc/rodheat.1.in
  COMMENT "Making the manual rodheat.html")
add_custom_target(rodheat_manual_html ALL DEPENDS ${rodheat_manual_html})
# The plot tool's manual, made alike from its own page.
set(rodheat_plot_manual_html ${CMAKE_CURRENT_BINARY_DIR}/rodheat-plot.html)
add_custom_command(OUTPUT ${rodheat_plot_manual_html}
  COMMAND ${RODHEAT_MANDOC} -Thtml
          ${CMAKE_CURRENT_BINARY_DIR}/rodheat-plot.1 > ${rodheat_plot_manual_html}
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/rodheat-plot.1
          ${CMAKE_CURRENT_SOURCE_DIR}/doc/rodheat-plot.1.in
  COMMENT "Making the manual rodheat-plot.html")
add_custom_target(rodheat_plot_manual_html ALL DEPENDS ${rodheat_plot_manual_html})

install(TARGETS rodheat RUNTIME DESTINATION .)
# The plot tool, run as "py rodheat-plot.py result.txt", and beside it the
# package it runs.
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rodheat-plot DESTINATION .
        RENAME rodheat-plot.py)
install(FILES ${RODHEAT_PLOT_MODULES} DESTINATION rodheat_plot)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt
              ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt
              ${rodheat_manual_html} ${rodheat_plot_manual_html}
        DESTINATION .)

# The zip: cmake --build <tree> --target windows_zip. It is made from an
# installation into the tree by tools/make-zip, so that two builds of the
# same source give the same bytes (times from SOURCE_DATE_EPOCH or the
# changelog, fixed modes and order).
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(rodheat_zip_name ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
else()
  set(rodheat_zip_name ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
endif()
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(FATAL_ERROR "python3 not found: it is needed to make the Windows zip")
endif()
set(rodheat_zip_stage ${CMAKE_CURRENT_BINARY_DIR}/zip-stage/${rodheat_zip_name})
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_CURRENT_BINARY_DIR}/zip-stage
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_CURRENT_BINARY_DIR}
          --prefix ${rodheat_zip_stage}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/make-zip
          ${CMAKE_CURRENT_BINARY_DIR}/${rodheat_zip_name}.zip ${rodheat_zip_stage}
          ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog
  DEPENDS rodheat rodheat_manual_html rodheat_plot_manual_html
  COMMENT "Making ${rodheat_zip_name}.zip" VERBATIM)
