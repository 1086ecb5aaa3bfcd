# The real programs where a job could be lost, cut twice or mistaken for
# another: outputs, failed jobs, and the tools' checks at the door.
if(TARGET bladerun AND TARGET bladerun-queue AND TARGET bladerun-plot)
  bladerun_test(job_trust_integration_test SOURCES integration/job_trust_test.cpp)
  add_dependencies(job_trust_integration_test bladerun bladerun-queue bladerun-plot)
endif()
