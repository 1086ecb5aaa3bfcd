# The curve fitter alone: pure geometry, no records or backend needed.
bladerun_test(curves_test
  SOURCES curves_test.cpp curves_property_test.cpp curves_walk_test.cpp curves_piece_check_test.cpp
  LIBS curves)
target_compile_definitions(curves_test PRIVATE
  BLADERUN_CURVES_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/curves_fixtures")

# The arc emitter on the scripted backend. It is built from its source with a
# recording EmitMove in the test, so the engine's vector output is not linked.
bladerun_test(arc_emit_test
  SOURCES arc_emit_test.cpp ${CMAKE_SOURCE_DIR}/engine/arc_emit.cpp
  LIBS curves output numbers records platform_fake)
add_dependencies(arc_emit_test resource_library)

# The arc emitter with the engine's own pen moves.
if(TARGET engine AND EXISTS ${CMAKE_SOURCE_DIR}/engine/vector_output.cpp)
  bladerun_test(arc_emit_engine_test
    SOURCES arc_emit_engine_test.cpp
    LIBS engine output records platform_fake)
  add_dependencies(arc_emit_engine_test resource_library)
endif()
