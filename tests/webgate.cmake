# Unit tests link the core; the rest run the real build/webgate binary.
bladerun_test(webgate_test SOURCES webgate_test.cpp LIBS webgate_core)
add_dependencies(webgate_test webgate)
bladerun_test(webgate_windows_test SOURCES webgate_windows_test.cpp LIBS webgate_core)
