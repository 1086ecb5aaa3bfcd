# The real programs where a job could be lost, cut twice or mistaken for
# another: outputs, failed jobs, and the tools' checks at the door.
if(TARGET bladerun AND TARGET bladerun-queue AND TARGET bladerun-plot)
  bladerun_test(job_trust_integration_test SOURCES integration/job_trust_test.cpp)
  add_dependencies(job_trust_integration_test bladerun bladerun-queue bladerun-plot)
endif()
# The same programs and the signals a terminal brings.
if(TARGET bladerun AND TARGET bladerun-queue AND TARGET bladerun-plot AND TARGET bladerun-devsim)
  bladerun_test(job_signals_integration_test SOURCES integration/job_signals_test.cpp)
  add_dependencies(job_signals_integration_test bladerun bladerun-queue bladerun-plot bladerun-devsim)
endif()
