bladerun_test(plotdata_store_test SOURCES plotdata_store_test.cpp
              LIBS plotdata plot_text records platform_fake)
bladerun_test(plotdata_reader_test SOURCES plotdata_reader_test.cpp
              LIBS plotdata plot_text records platform_fake)
bladerun_test(plotdata_text_test SOURCES plotdata_text_test.cpp LIBS plot_text records)
if(TARGET bladerun-plot)
  add_dependencies(plotdata_text_test bladerun-plot)
endif()
