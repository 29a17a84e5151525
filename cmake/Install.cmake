# `cmake --install BUILD --prefix PREFIX` puts the program and what it needs in place:
#   PREFIX/bin/tesmora                          the program
#   PREFIX/share/tesmora/                       its resources (found beside the program as ../share/tesmora)
#   PREFIX/share/applications/tesmora.desktop   the handler of the scan URL schemes
#   PREFIX/share/man/man1/tesmora.1             the manual page
# The folders are fixed: the program looks for its resources at bin/../share/tesmora.
install(TARGETS tesmora RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/
        DESTINATION share/tesmora
        PATTERN "*.cpp" EXCLUDE
        PATTERN "tesmora.desktop" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/resources/tesmora.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/doc/tesmora.1 DESTINATION share/man/man1)
