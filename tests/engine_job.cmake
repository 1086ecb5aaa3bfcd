# Job processing: whole jobs from a plot data file to the device stream,
# against the scripted backend.
bladerun_test(engine_job_test
  SOURCES engine_job_test.cpp
  LIBS engine panels curves output device plotdata plot_text numbers records platform_fake)
